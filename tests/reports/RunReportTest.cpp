#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "RunReport.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix {
namespace {

// A layout added to the catalog must come with its texts, or its first report would throw.
TEST(RunReport, EveryLayoutOfTheCatalogHasItsTexts) {
  ASSERT_GE(LayoutCount(), 2);
  for (int layoutIndex = 1; layoutIndex <= LayoutCount(); ++layoutIndex) {
    const TLayoutReportTexts& texts = LayoutReportTexts(layoutIndex);
    EXPECT_FALSE(texts.Success.empty()) << layoutIndex;
    EXPECT_FALSE(texts.WrongFormatBeforeLine.empty()) << layoutIndex;
  }
  EXPECT_THROW(LayoutReportTexts(LayoutCount() + 1), std::invalid_argument);
}

TEST(RunReport, ADeclinedQuestionIsNotToldAgain) {
  const TRunOutcome declined{.Kind = TRunOutcomeKind::Declined, .LayoutIndex = Layout511Index};
  EXPECT_TRUE(RunReportOf(declined).Steps.empty());
}

// The text of an internal error names where the walk was and what broke, once ended with ".".
TEST(RunReport, InternalErrorNamesTheLineAndTheFailure) {
  TRunOutcome broken{.Kind = TRunOutcomeKind::InternalError,
                     .LayoutIndex = Layout31Index,
                     .SourcePath = " st.dat",
                     .TargetPath = "st.txt",
                     .Line = 17,
                     .FailureText = "vector::_M_range_check"};
  const TRunReport report = RunReportOf(broken);
  EXPECT_EQ(report.BoxKind, TMessageKind::Error);
  EXPECT_EQ(report.BoxText,
            "The program failed at line 17: vector::_M_range_check.\rNo file is left at st.txt.");
  // Layout 31 writes no log line.
  EXPECT_EQ(report.Steps, (std::vector<TReportStep>{TReportStep::HideProgress, TReportStep::Cue,
                                                    TReportStep::Box}));
  broken.LayoutIndex = Layout511Index;
  EXPECT_EQ(RunReportOf(broken).LogText,
            "- Conversion FROM st.dat TO st.txt failed: The program failed at line 17: "
            "vector::_M_range_check.");
}

// Every failure's box ends with what is at the target's path, as the outcome says; a stop is told
// with its signal, and a converted target by the success box alone.
TEST(RunReport, FailureBoxesEndWithWhatIsLeftAtTheTarget) {
  struct TCase {
    TRunOutcomeKind Kind;
    TTargetLeft Left;
    std::string BoxEnd;  // after the box's own text; empty: no line of its own
  };
  const TCase cases[] = {
      {TRunOutcomeKind::WrongFormat, TTargetLeft::Partial,
       "\rThe stations before line 57 were kept in a complete file at out.nc."},
      {TRunOutcomeKind::WrongFormat, TTargetLeft::Unchanged, "\rout.nc was not changed."},
      {TRunOutcomeKind::WrongFormat, TTargetLeft::Nothing, "\rNo file is left at out.nc."},
      {TRunOutcomeKind::IoFailure, TTargetLeft::Unchanged, "\rout.nc was not changed."},
      {TRunOutcomeKind::IoFailure, TTargetLeft::Nothing, "\rNo file is left at out.nc."},
      {TRunOutcomeKind::UnknownFormat, TTargetLeft::Unchanged, "\rout.nc was not changed."},
      {TRunOutcomeKind::OutOfMemory, TTargetLeft::Nothing, "\rNo file is left at out.nc."},
      {TRunOutcomeKind::Stopped, TTargetLeft::Nothing, ""},
      {TRunOutcomeKind::Converted, TTargetLeft::Whole, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind));
    SCOPED_TRACE(static_cast<int>(c.Left));
    TRunOutcome outcome{.Kind = c.Kind,
                        .LayoutIndex = Layout511Index,
                        .SourcePath = "st.dat",
                        .TargetPath = " out.nc",
                        .Line = 57,
                        .FailureText = "I/O error 112",
                        .IoCode = 112,
                        .Left = c.Left};
    const std::string box = RunReportOf(outcome).BoxText;
    if (c.BoxEnd.empty()) {
      EXPECT_EQ(box.find("out.nc"), std::string::npos) << box;
    } else {
      ASSERT_GE(box.size(), c.BoxEnd.size());
      EXPECT_EQ(box.substr(box.size() - c.BoxEnd.size()), c.BoxEnd);
    }
  }
}

}  // namespace
}  // namespace sondrix
