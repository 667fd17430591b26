#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "RunReport.h"
#include "TestLayouts.h"
#include "TestSupport.h"
#include "core/ConversionError.h"
#include "formats/odv/OdvSheetWriter.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/IoError.h"
#include "source/SourceText.h"

namespace sondrix {
namespace {

using test::Head;
using test::HeadSheet;
using test::ReadFile;
using test::RunPresented;
using test::TRecordingHost;
using test::TStoppingHost;
using test::TTempDir;
using test::WriteFile;
using Calls = std::vector<std::string>;

class ConversionRunTest : public testing::Test {
 protected:
  TRunSettings Settings() const { return {}; }

  TRunOutcome Run(const std::string& source, const std::string& target, int layoutIndex = 1) {
    TConversionRun run(Settings(), nullptr, Heads.Catalog());
    return RunPresented(run, source, target, layoutIndex, Host);
  }

  // The run is tested apart from the real layouts, on a made-up one.
  test::THeadCatalog Heads;

  const std::string Question = "box confirmation yesno: " + std::string(OverwriteQuestionText);

  TTempDir Dir;
  std::string Source = Dir.Path("st.dat");
  std::string Target = Dir.Path("st.txt");
  TRecordingHost Host;
};

TEST_F(ConversionRunTest, EmptyPathsAskForBothNames) {
  WriteFile(Source, Head(0) + "\r\n");
  for (const auto& [source, target] :
       {std::pair<std::string, std::string>{"", ""}, {Source, ""}, {"", Target}}) {
    Host.Calls.clear();
    EXPECT_EQ(Run(source, target).Kind, TRunOutcomeKind::PathsMissing);
    EXPECT_EQ(Host.Calls,
              (Calls{"cue attention", "box error ok: Specify source and target filenames."}));
  }
  EXPECT_FALSE(std::filesystem::exists(Target));
}

TEST_F(ConversionRunTest, NoToTheQuestionChangesNothing) {
  WriteFile(Source, Head(1) + "\r\nrow\r\n");
  WriteFile(Target, "precious");
  Host.Answers = {TMessageAnswer::No};
  EXPECT_EQ(Run(Source, Target).Kind, TRunOutcomeKind::Declined);
  EXPECT_EQ(Host.Calls,
            (Calls{"cue attention",
                   "box confirmation yesno: Target file already exists.\r\nData, "
                   "contained in this file, will be lost.\r\nDo you wish to continue?"}));
  EXPECT_EQ(ReadFile(Target), "precious");
}

TEST_F(ConversionRunTest, YesOverwritesAndSucceeds) {
  WriteFile(Source, Head(2) + "\r\nrow\r\nrow\r\n");
  WriteFile(Target, "old content, longer than the new one will be........................");
  Host.Answers = {TMessageAnswer::Yes};
  EXPECT_EQ(Run(Source, Target).Kind, TRunOutcomeKind::Converted);
  EXPECT_EQ(
      Host.Calls,
      (Calls{"cue attention", Question, "max 3", "visible 1", "step", "cue success",
             "log: 12.05.2004 14:03:27- Conversion FROM " + Source + " TO " + Target +
                 " Successfully completed",
             "box information ok: Conversion successfully completed", "position 0", "visible 0"}));
  EXPECT_EQ(ReadFile(Target), HeadSheet(2));
  EXPECT_EQ(Host.Steps, 2);
}

// The outcome says what is at the target's path when the run is over, whatever the target was:
// the hosts tell the user from it alone.
TEST_F(ConversionRunTest, OutcomeTellsWhatIsLeftAtTheTarget) {
  const std::string unknown = "NOPE\r\nrow\r\n";
  const std::string wrong = Head(3) + "\r\nrow\r\nbad\r\nrow\r\n";
  const std::string good = Head(1) + "\r\nrow\r\n";
  const std::string link = Dir.Path("other-name.txt");
  enum class TBefore { None, Old, HardLinked, Device };
  struct TCase {
    const char* Name;
    std::string Source;
    TBefore Before;
    TTargetLeft Left;
    std::optional<std::string> After;  // the target's bytes; none: no file
  };
  const TCase cases[] = {
      {"UnknownWithoutATarget", unknown, TBefore::None, TTargetLeft::Nothing, std::nullopt},
      {"UnknownOverAnOldTarget", unknown, TBefore::Old, TTargetLeft::Unchanged, "old"},
      {"UnknownOverAHardLinkedTarget", unknown, TBefore::HardLinked, TTargetLeft::Unchanged, "old"},
      {"UnknownIntoADevice", unknown, TBefore::Device, TTargetLeft::InPlace, std::nullopt},
      {"WrongRecordOverAnOldTarget", wrong, TBefore::Old, TTargetLeft::Partial, HeadSheet(1)},
      {"ConvertedOverAnOldTarget", good, TBefore::Old, TTargetLeft::Whole, HeadSheet(1)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(Source, c.Source);
    std::filesystem::remove(Target);
    std::filesystem::remove(link);
    std::string target = Target;
    if (c.Before == TBefore::Old || c.Before == TBefore::HardLinked) WriteFile(Target, "old");
    if (c.Before == TBefore::HardLinked) std::filesystem::create_hard_link(Target, link);
#ifdef _WIN32
    if (c.Before == TBefore::Device) target = "NUL";
#else
    if (c.Before == TBefore::Device) target = "/dev/null";
#endif
    Host.Answers = {TMessageAnswer::Yes};
    const TRunOutcome outcome = Run(Source, target);
    EXPECT_EQ(outcome.Left, c.Left);
    if (c.Before == TBefore::Device) continue;
    if (c.After) {
      EXPECT_EQ(ReadFile(Target), *c.After);
    } else {
      EXPECT_FALSE(std::filesystem::exists(Target));
    }
  }
  // A failure that leaves the run: the target as the run found it.
  WriteFile(Target, "old");
  TConversionRun run(Settings(), nullptr, Heads.Catalog());
  Host.Answers = {TMessageAnswer::Yes};
  try {
    run.Run(Dir.Path("missing.dat"), Target, 1, Host);
    ADD_FAILURE() << "a missing source must raise";
  } catch (const TIoError& failure) {
    const TRunOutcome failed = run.FailedOutcome(failure);
    EXPECT_EQ(failed.Kind, TRunOutcomeKind::IoFailure);
    EXPECT_EQ(failed.Left, TTargetLeft::Unchanged);
    EXPECT_EQ(failed.TargetPath, Target);
    EXPECT_EQ(failed.IoCode, failure.Code);
  }
  EXPECT_EQ(ReadFile(Target), "old");
}

TEST_F(ConversionRunTest, LogLinesShowPathsTrimmed) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names end in no blank";
#endif
  const std::string padded = Dir.Path("padded.dat \t");
  WriteFile(padded, "NOPE\r\n");
  Run(padded, Target);
  EXPECT_EQ(Host.Calls[2],
            "log: 12.05.2004 14:03:27- Unknown file format: " + Dir.Path("padded.dat"));
}

TEST_F(ConversionRunTest, UnrecognisedFirstLineLeavesTheOldTargetAsItWas) {
  WriteFile(Source, "NOPE\r\nrow\r\n");
  WriteFile(Target, "old");
  const TRunOutcome outcome = Run(Source, Target);
  EXPECT_EQ(outcome.Kind, TRunOutcomeKind::UnknownFormat);
  EXPECT_EQ(outcome.Left, TTargetLeft::Unchanged);
  EXPECT_EQ(Host.Calls,
            (Calls{"cue attention", Question, "max 2", "cue attention",
                   "log: 12.05.2004 14:03:27- Unknown file format: " + Source,
                   "box warning ok: Unknown file format.\r" + Target + " was not changed."}));
  EXPECT_EQ(ReadFile(Target), "old");
}

TEST_F(ConversionRunTest, EmptySourceIsUnrecognised) {
  WriteFile(Source, "");
  EXPECT_EQ(Run(Source, Target).Left, TTargetLeft::Nothing);
  EXPECT_EQ(
      Host.Calls,
      (Calls{"max 0", "cue attention", "log: 12.05.2004 14:03:27- Unknown file format: " + Source,
             "box warning ok: Unknown file format.\rNo file is left at " + Target + "."}));
  EXPECT_FALSE(std::filesystem::exists(Target));
}

TEST_F(ConversionRunTest, WrongFormatReportsTheLineAndKeepsEarlierRows) {
  WriteFile(Source, Head(3) + "\r\nrow\r\nbad\r\nrow\r\n");
  Host.MaxValue = 100;
  const TRunOutcome outcome = Run(Source, Target);
  EXPECT_EQ(outcome.Kind, TRunOutcomeKind::WrongFormat);
  EXPECT_EQ(outcome.Line, 3);
  EXPECT_EQ(outcome.Left, TTargetLeft::Partial);
  EXPECT_EQ(Host.Calls,
            (Calls{"max 4", "visible 1", "step", "position 0", "visible 0",
                   "log: 12.05.2004 14:03:27: Wrong file format. File: " + Source + " Line No: 3",
                   "cue attention",
                   "box error ok: Wrong file format.\rLine No 3.\rThe stations before line 3 were "
                   "kept in a complete file at " +
                       Target + "."}));
  EXPECT_EQ(ReadFile(Target), HeadSheet(1));
  EXPECT_EQ(Host.Position, 0);
  EXPECT_FALSE(Host.Visible);
}

TEST_F(ConversionRunTest, Layout31ReportsWithoutLogLines) {
  WriteFile(Source, Head(1) + "\r\nbad\r\n");
  Run(Source, Target, Layout31Index);
  EXPECT_EQ(Host.Calls, (Calls{"max 2", "visible 1", "position 0", "visible 0", "cue attention",
                               "box error ok: Wrong file format.\rLine No 2.\rThe stations "
                               "before line 2 were kept in a complete file at " +
                                   Target + "."}));
  Host.Calls.clear();
  WriteFile(Source, Head(1) + "\r\nrow\r\n");
  Host.Answers = {TMessageAnswer::Yes};
  Run(Source, Target, Layout31Index);
  EXPECT_EQ(Host.Calls.back(), "visible 0");
  EXPECT_EQ(Host.Calls[Host.Calls.size() - 3],
            "box information ok: Conversion successfully completed");
  Host.Calls.clear();
  WriteFile(Source, "NOPE\r\n");
  Run(Source, Target, Layout31Index);
  EXPECT_EQ(Host.Calls.back(),
            "box warning ok: Unknown file format.\r" + Target + " was not changed.");
  for (const std::string& call : Host.Calls)
    EXPECT_NE(call.rfind("log:", 0), 0u) << call;
}

TEST_F(ConversionRunTest, MidnightLogLineHoldsTheDateAlone) {
  WriteFile(Source, "NOPE\r\n");
  TConversionRun run(Settings(), nullptr, Heads.Catalog());
  RunPresented(run, Source, Target, 1, Host, [] {
    return TMomentText{"12.05.2004", "0:00:00", true};
  });
  EXPECT_EQ(Host.Calls[2], "log: 12.05.2004- Unknown file format: " + Source);
}

int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// Failures before the walk leave Run as exceptions: no report, no cue, and every file closed.
TEST_F(ConversionRunTest, FailureBeforeTheWalkLeavesTheRunWithFilesClosed) {
  WriteFile(Source, "THROW\r\nrow\r\n");
  const int before = OpenDescriptorCount();
  EXPECT_THROW(Run(Source, Target, 1), std::logic_error);
  EXPECT_EQ(OpenDescriptorCount(), before);
  EXPECT_EQ(Host.Calls, (Calls{"max 2"}));
  WriteFile(Source, Head(1) + "\r\nrow\r\n");
  // The target can be opened again at once: no lock outlived the run.
  Host.Calls.clear();
  Host.Answers = {TMessageAnswer::Yes};
  Run(Source, Target);
  EXPECT_EQ(Host.Calls.back(), "visible 0");
}

TEST_F(ConversionRunTest, MissingSourceAfterYesKeepsTheTarget) {
  WriteFile(Target, "keep me");
  Host.Answers = {TMessageAnswer::Yes};
  try {
    Run(Dir.Path("missing.dat"), Target);
    FAIL() << "expected an I/O failure";
  } catch (const TIoError& error) {
    EXPECT_EQ(error.Code, 2);
    EXPECT_STREQ(error.what(), "File not found");
  }
  EXPECT_EQ(Host.Calls.size(), 2u);  // the question only
  EXPECT_EQ(ReadFile(Target), "keep me");
}

struct TIoCase {
  const char* Name;
  std::string Source;  // relative to the test folder unless absolute
  std::string Target;
  int Code;
  std::string Text;
};

TEST_F(ConversionRunTest, IoFailuresCarryTheirCodesAndTexts) {
  WriteFile(Source, Head(1) + "\r\nrow\r\n");
  std::filesystem::create_directory(Dir.Path("folder"));
  const TIoCase cases[] = {
      {"MissingSource", Dir.Path("none.dat"), Target, 2, "File not found"},
      {"MissingFolder", Dir.Path("nowhere/st.dat"), Target, 3, "Invalid filename"},
      {"FileAsFolder", Source + "/st.dat", Target, 3, "Invalid filename"},
      {"SourceIsFolder", Dir.Path("folder"), Target, 5, "File access denied"},
      {"TargetIsFolder", Source, Dir.Path("folder"), 5, "File access denied"},
      {"TargetFolderMissing", Source, Dir.Path("nowhere/st.txt"), 3, "Invalid filename"},
#ifdef _WIN32
      // Windows drops a name's trailing blanks, which leaves none.
      {"BlanksOnly", "   ", Target, 3, "Invalid filename"},
#else
      {"BlanksOnly", "   ", Target, 2, "File not found"},
#endif
  };
  for (const TIoCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Host.Calls.clear();
    try {
      Run(c.Source, c.Target);
      ADD_FAILURE() << "expected an I/O failure";
    } catch (const TIoError& error) {
      EXPECT_EQ(error.Code, c.Code);
      EXPECT_EQ(error.what(), c.Text);
    }
    // A folder at the target path is no file: nothing is asked.
    EXPECT_TRUE(Host.Calls.empty());
  }
  EXPECT_EQ(ReadFile(Source), Head(1) + "\r\nrow\r\n");
}

// The last block goes out when the run closes the target; a full disk there is an I/O failure,
// reported as such, and a device is never removed.
TEST_F(ConversionRunTest, FullDiskAtTheEndIsReportedAsAnIoFailure) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no device that is always full";
#endif
  WriteFile(Source, Head(1) + "\r\nrow\r\n");
  Host.Answers = {TMessageAnswer::Yes};
  const TRunOutcome outcome = Run(Source, "/dev/full");
  EXPECT_EQ(outcome.Kind, TRunOutcomeKind::IoFailure);
  EXPECT_EQ(outcome.IoCode, 112);
  EXPECT_EQ(outcome.FailureText, "I/O error 112");
  EXPECT_EQ(outcome.Left, TTargetLeft::InPlace);
  EXPECT_EQ(Host.Calls,
            (Calls{"cue attention", Question, "max 2", "visible 1", "step", "position 0",
                   "visible 0", "cue attention",
                   "log: 12.05.2004 14:03:27- Conversion FROM " + Source +
                       " TO /dev/full failed: I/O error 112.",
                   "box error ok: I/O error 112.\r/dev/full is written where it stands: what "
                   "went out before the end went to it."}));
  EXPECT_FALSE(Host.Visible);
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// Only the source's own faults are a wrong format: memory running out or a fault of the program is
// told as what it is, at the line the walk was at, and the unfinished target goes as after an I/O
// failure.
TEST_F(ConversionRunTest, FaultsNotOfTheSourceRemoveTheTargetAndSayWhatHappened) {
  const struct {
    const char* Line;
    TRunOutcomeKind Kind;
    std::string FailureText;
    std::string Box;
  } cases[] = {
      {"no memory", TRunOutcomeKind::OutOfMemory, "", "Out of memory."},
      {"broken", TRunOutcomeKind::InternalError, "a cell past the row",
       "The program failed at line 3: a cell past the row."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    for (const int layoutIndex : {Layout511Index, Layout31Index}) {
      SCOPED_TRACE(layoutIndex);
      WriteFile(Source, Head(3) + "\r\nrow\r\n" + std::string(c.Line) + "\r\nrow\r\n");
      std::filesystem::remove(Target);
      Host.Calls.clear();
      const TRunOutcome outcome = Run(Source, Target, layoutIndex);
      EXPECT_EQ(outcome.Kind, c.Kind);
      EXPECT_EQ(outcome.Line, 3);
      EXPECT_EQ(outcome.FailureText, c.FailureText);
      EXPECT_EQ(outcome.LayoutIndex, layoutIndex);
      EXPECT_EQ(outcome.SourcePath, Source);
      EXPECT_EQ(outcome.TargetPath, Target);
      Calls expected{"max 4", "visible 1", "step", "position 0", "visible 0", "cue attention"};
      if (layoutIndex == Layout511Index) {
        expected.push_back("log: 12.05.2004 14:03:27- Conversion FROM " + Source + " TO " + Target +
                           " failed: " + c.Box);
      }
      expected.push_back("box error ok: " + c.Box + "\rNo file is left at " + Target + ".");
      EXPECT_EQ(outcome.Left, TTargetLeft::Nothing);
      EXPECT_EQ(Host.Calls, expected);
      EXPECT_FALSE(std::filesystem::exists(Target));
    }
  }
}

TEST_F(ConversionRunTest, StopEndsTheWalkAndRemovesTheTarget) {
  const std::string content = Head(3) + "\r\nrow\r\nrow\r\nrow\r\n";
  WriteFile(Source, content);
  for (const int layoutIndex : {Layout511Index, Layout31Index}) {
    SCOPED_TRACE(layoutIndex);
    TConversionRun run(Settings(), nullptr, Heads.Catalog());
    TStoppingHost host(run, 1);
    EXPECT_EQ(RunPresented(run, Source, Target, layoutIndex, host).Kind, TRunOutcomeKind::Stopped);
    EXPECT_EQ(host.Steps, 1);
    Calls expected{"max 4", "visible 1", "step", "position 0", "visible 0", "cue attention"};
    if (layoutIndex == Layout511Index) {
      expected.push_back("log: 12.05.2004 14:03:27- Conversion FROM " + Source + " TO " + Target +
                         " Stopped");
      expected.emplace_back("box warning ok: Conversion stopped.");
    } else {
      expected.emplace_back("box warning ok: Conversion stopped.");
    }
    EXPECT_EQ(host.Calls, expected);
    EXPECT_FALSE(std::filesystem::exists(Target));
    EXPECT_EQ(ReadFile(Source), content);
  }
}

TEST_F(ConversionRunTest, StopRequestedBetweenRunsIsForgotten) {
  WriteFile(Source, Head(1) + "\r\nrow\r\n");
  TConversionRun run(Settings(), nullptr, Heads.Catalog());
  run.RequestStop();
  EXPECT_EQ(RunPresented(run, Source, Target, Layout511Index, Host).Kind,
            TRunOutcomeKind::Converted);
  EXPECT_EQ(ReadFile(Target), HeadSheet(1));
}

// A caller's wrong index must not cost the user a target: it fails before anything is asked.
TEST_F(ConversionRunTest, UnknownLayoutIndexFailsBeforeAnyFileIsTouched) {
  WriteFile(Source, Head(1) + "\r\nrow\r\n");
  WriteFile(Target, "keep me");
  TConversionRun run(Settings());
  // 0 is DetectLayout, no index.
  for (const int layoutIndex : {Heads.Catalog().Count() + 1, -1}) {
    EXPECT_THROW(RunPresented(run, Source, Target, layoutIndex, Host), std::invalid_argument);
  }
  EXPECT_TRUE(Host.Calls.empty());
  EXPECT_EQ(ReadFile(Target), "keep me");
}

// The source is held while the run converts it: naming it again as the target, by any
// spelling or link, must fail before a byte of it changes.
TEST_F(ConversionRunTest, SourceNamedAsTargetFailsWithSharingViolation) {
  if (!test::MakesSymlinks()) GTEST_SKIP() << "this system makes no symbolic links";
  const std::string content = Head(2) + "\r\nrow\r\nrow\r\n";
  WriteFile(Source, content);
  std::filesystem::create_directory(Dir.Path("sub"));
  std::filesystem::create_hard_link(Source, Dir.Path("hard.dat"));
  std::filesystem::create_symlink(Source, Dir.Path("soft.dat"));
  const std::string spellings[] = {Source, Dir.Path("./st.dat"), Dir.Path("sub/../st.dat"),
                                   Dir.Path("hard.dat"), Dir.Path("soft.dat")};
  for (const std::string& target : spellings) {
    SCOPED_TRACE(target);
    Host.Calls.clear();
    Host.Answers = {TMessageAnswer::Yes};
    try {
      Run(Source, target);
      ADD_FAILURE() << "expected a sharing violation";
    } catch (const TIoError& error) {
      EXPECT_EQ(error.Code, 32);
      EXPECT_STREQ(error.what(), "I/O error 32");
    }
    EXPECT_EQ(Host.Calls.size(), 2u);  // asked, since the file exists
    EXPECT_EQ(ReadFile(Source), content);
  }
}

}  // namespace
}  // namespace sondrix
