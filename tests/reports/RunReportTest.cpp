#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "LayoutCatalog.h"
#include "RunReport.h"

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
  EXPECT_EQ(report.BoxText, "The program failed at line 17: vector::_M_range_check.");
  // Layout 31 writes no log line.
  EXPECT_EQ(report.Steps, (std::vector<TReportStep>{TReportStep::HideProgress, TReportStep::Cue,
                                                    TReportStep::Box}));
  broken.LayoutIndex = Layout511Index;
  EXPECT_EQ(RunReportOf(broken).LogText,
            "- Conversion FROM st.dat TO st.txt failed: The program failed at line 17: "
            "vector::_M_range_check.");
}

}  // namespace
}  // namespace sondrix
