// The cli's own pieces that the end-to-end tests cannot reach with every input.
#include <gtest/gtest.h>

#include <time.h>

#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DateTimeText.h"
#include "FileConversion.h"
#include "Messages.h"
#include "TerminalHost.h"
#include "TestLayouts.h"
#include "TestSupport.h"
#include "UserLocale.h"
#include "formats/odv/OdvSheetWriter.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/LayoutCatalog.h"
#include "sondrix/OutputCatalog.h"

namespace sondrix::cli {
namespace {

// The C locale's formats are those every Linux has, so the host's text can be checked exactly.
TEST(MomentText, FollowsTheLocaleFormatsAndMarksMidnight) {
  std::tm when{};
  when.tm_year = 2004 - 1900;
  when.tm_mon = 4;
  when.tm_mday = 12;
  when.tm_hour = 22;
  when.tm_min = 3;
  when.tm_sec = 27;
  const TMomentText evening = MomentTextOf(when);
  EXPECT_EQ(evening.ShortDate, "05/12/04");
  EXPECT_EQ(evening.LongTime, "22:03:27");
  EXPECT_FALSE(evening.AtMidnight);

  when.tm_hour = 0;
  when.tm_min = 0;
  for (const int second : {0, 1}) {
    when.tm_sec = second;
    EXPECT_EQ(MomentTextOf(when).AtMidnight, second == 0) << second;
  }
}

TEST(TargetPathInFolder, NamesTheTargetAfterTheSource) {
  struct TCase {
    const char* Folder;
    const char* Source;
    const char* Target;
  };
  for (const TCase& row : {
           TCase{"out", "data/st.dat", "out/st.txt"},
           TCase{"out/", "st.dat", "out/st.txt"},
           TCase{"/", "st.dat", "/st.txt"},
           TCase{"out", "noext", "out/noext.txt"},
           TCase{"out", "a.b.dat", "out/a.b.txt"},
           TCase{"out", "st.", "out/st.txt"},
           TCase{"out", ".hidden", "out/.hidden.txt"},
           TCase{"out", "d.ir/st", "out/st.txt"},
           TCase{"out", "st.txt", "out/st.txt"},
           TCase{"out", "", ""},
           TCase{"out", "data/", ""},
           TCase{"out", ".", ""},
           TCase{"out", "data/..", ""},
       }) {
    EXPECT_EQ(TargetPathInFolder(row.Folder, row.Source, ".txt"), row.Target)
        << row.Folder << " " << row.Source;
  }
}

// The Russian help tells of the same options and exit statuses as the English one, so that
// neither falls behind when an option is added.
TEST(CommandLine, HelpInRussianHasEveryOptionAndStatusOfTheEnglishOne) {
  const auto tokens = [](const std::string& text) {
    std::set<std::string> found;
    // Options where a word starts, and the exit statuses at the start of their lines.
    const std::regex token(R"((?:^|[ (,|])(--?[a-z][a-z-]*)|^  ([0-9]+|128\+N) )");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      for (std::sregex_iterator it(line.begin(), line.end(), token), end; it != end; ++it)
        found.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    }
    return found;
  };
  const std::string english = UsageText();
  ChooseMessageLanguage(TLanguage::Russian);
  const std::string russian = UsageText();
  ChooseMessageLanguage(TLanguage::English);
  EXPECT_TRUE(russian.starts_with("Использование: sondrix-convert")) << russian;
  EXPECT_EQ(tokens(russian), tokens(english));
  EXPECT_EQ(UsageText(), english);
}

// The help names the formats the build writes, from the catalog: a build without NetCDF none
// but the sheet.
TEST(CommandLine, HelpNamesTheFormatsOfTheBuild) {
  const std::string usage = UsageText();
  const std::string line = usage.substr(usage.rfind("Target formats of this build: "));
  std::string expected = "Target formats of this build: ";
  for (const TOutputEntry& format : OutputFormats()) {
    if (&format != &OutputFormats().front()) expected += ", ";
    expected += std::string(format.Name) + " (" + std::string(format.Extension) + ")";
  }
  EXPECT_EQ(line, expected + "\n");
  EXPECT_EQ(line.find("netcdf") != std::string::npos, SONDRIX_HAS_NETCDF == 1);
}

// The choices of --layout are the catalog's layouts and auto, in the catalog's order.
TEST(CommandLine, LayoutChoicesComeFromTheCatalog) {
  const std::string usage = UsageText();
  EXPECT_NE(usage.find("\n  -l, --layout=511|31|auto    source layout; auto (the default)"),
            std::string::npos);
  EXPECT_NE(usage.find("(layout 511 or 31) into an ODV"), std::string::npos);
  for (int layoutIndex = 1; layoutIndex <= LayoutCount(); ++layoutIndex) {
    std::string option = "--layout=" + std::string(LayoutName(layoutIndex));
    char program[] = "sondrix-convert";
    char source[] = "st.dat";
    char target[] = "st.txt";
    char* argv[] = {program, option.data(), source, target, nullptr};
    EXPECT_EQ(ParseCommandLine(4, argv).Options.LayoutIndex, layoutIndex);
  }
  std::string option = "--layout=auto";
  char program[] = "sondrix-convert";
  char* argv[] = {program, option.data(), nullptr};
  EXPECT_FALSE(ParseCommandLine(2, argv).Options.LayoutIndex.has_value());
  option = "--layout=17";
  EXPECT_EQ(ParseCommandLine(2, argv).UsageError, "invalid layout '17' (choose 511, 31 or auto)");
}

// A batch lets the run find each source's layout from the first line it reads, opening the
// source once: it must find what the window's detection finds, whatever line ends, Ctrl-Z or
// length the start of the file has.
TEST(DetectedLayout, IsThatOfTheFirstLineAsTheWindowDetectsIt) {
  const test::TTempDir dir;
  const std::string line511 = "00001511" + std::string(60, '1');
  const std::string line31 = "31" + std::string(60, '2');
  const struct {
    const char* Name;
    std::optional<std::string> Bytes;  // no file when absent
    int Layout;
  } cases[] = {
      {"Layout511", line511 + "\r\n" + line31 + "\r\n", Layout511Index},
      {"Layout31", line31 + "\n", Layout31Index},
      {"Missing", std::nullopt, Layout511Index},
      {"Empty", "", Layout511Index},
      {"NoLineEnd", line31, Layout31Index},
      {"CtrlZFirst", "\x1a" + line31, Layout511Index},
      {"CtrlZInsideTheCode",
       "3\x1a"
       "1" +
           line31,
       Layout511Index},
      {"LoneCrsAreDropped", "3\r1\r\r" + std::string(60, ' ') + "\n", Layout31Index},
      {"LoneCrInsideThe511", "000\r01511" + std::string(60, ' ') + "\n", Layout511Index},
      {"CrBeforeTheCodeMovesIt", "0000\r1511\r\n", Layout511Index},
      {"LineEndBeforeTheCode", "0000\n1511\n", Layout511Index},
      {"LongFirstLine", line31 + std::string(100000, 'x') + "\n", Layout31Index},
      {"ManyCrsBeforeTheCode", std::string(5000, '\r') + line31 + "\n", Layout31Index},
      {"SecondLineIsNotLookedAt", "hello\n" + line31 + "\n", Layout511Index},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.Path(std::string(c.Name) + ".dat");
    if (c.Bytes) test::WriteFile(path, *c.Bytes);
    EXPECT_EQ(DetectSourceLayoutIndex(path), c.Layout);
    if (!c.Bytes) continue;  // the run's open fails, whatever the layout
    TConversionRun run;
    test::TRecordingHost host;
    const TRunOutcome outcome =
        run.Run(path, dir.Path(std::string(c.Name) + ".txt"), TConversionRun::DetectLayout, host);
    EXPECT_EQ(outcome.LayoutIndex, c.Layout);
  }
}

// A declined run has not read its source, and still speaks the source's layout.
TEST(DetectedLayout, DeclinedRunsSpeakTheSourcesLayout) {
  const test::TTempDir dir;
  const std::string source = dir.Path("st.dat");
  const std::string target = dir.Path("st.txt");
  test::WriteFile(source, "31" + std::string(60, '2') + "\n");
  test::WriteFile(target, "old");
  TConversionRun run;
  test::TRecordingHost host;
  host.Answers = {TMessageAnswer::No};
  const TRunOutcome outcome = run.Run(source, target, TConversionRun::DetectLayout, host);
  EXPECT_EQ(outcome.Kind, TRunOutcomeKind::Declined);
  EXPECT_EQ(outcome.LayoutIndex, Layout31Index);
  EXPECT_EQ(test::ReadFile(target), "old");
}

// A layout added to a catalog is a --layout choice, in the usage error and the help, with no
// change to the command line's code.
TEST(CommandLine, LayoutChoicesComeFromTheCatalogHandedIn) {
  const test::THeadLayout head;
  const TLayoutEntry entries[] = {
      BuiltInLayouts().At(Layout511Index), BuiltInLayouts().At(Layout31Index), {&head}};
  const TLayoutCatalog layouts(entries);
  std::string option = "--layout=HEAD";
  char program[] = "sondrix-convert";
  char source[] = "a.dat";
  char target[] = "a.txt";
  char* argv[] = {program, option.data(), source, target, nullptr};
  const TParsedCommandLine parsed = ParseCommandLine(4, argv, layouts);
  EXPECT_EQ(parsed.UsageError, "");
  EXPECT_EQ(parsed.Options.LayoutIndex, 3);
  option = "--layout=tide";
  EXPECT_EQ(ParseCommandLine(4, argv, layouts).UsageError,
            "invalid layout 'tide' (choose 511, 31, HEAD or auto)");
  const std::string usage = UsageText(layouts);
  EXPECT_NE(usage.find("(layout 511, 31 or HEAD)"), std::string::npos);
  EXPECT_NE(usage.find("--layout=511|31|HEAD|auto"), std::string::npos);
}

// Memory running out is an I/O-class failure; any other exception is the program's own fault.
// Either way the target is gone and the message says what happened, on both layouts' runs.
TEST(ConvertFile, FaultsThatAreNotTheSourcesHaveTheirOwnStatuses) {
  const test::TTempDir dir;
  const TConversionJob job{dir.Path("st.dat"), dir.Path("st.txt")};
  const struct {
    std::string Line;
    int Status;
    std::string Message;
  } cases[] = {
      {"no memory", exit_status::IoFailure, "Out of memory."},
      {"broken", exit_status::InternalError, "The program failed at line 3: a cell past the row."},
  };
  const test::THeadCatalog heads;
  for (const auto& c : cases) {
    for (const int layoutIndex : {Layout511Index, Layout31Index}) {
      SCOPED_TRACE(c.Message + " " + std::to_string(layoutIndex));
      test::WriteFile(job.Source, test::Head(2) + "\r\nrow\r\n" + c.Line + "\r\n");
      TConversionRun run({}, nullptr, heads.Catalog());
      std::ostringstream messages;
      TTerminalHost host({}, messages);
      EXPECT_EQ(ConvertFile(job, layoutIndex, run, host), c.Status);
      EXPECT_EQ(messages.str(), "sondrix-convert: " + job.Source + ": " + c.Message +
                                    " No file is left at " + job.Target + ".\n");
      EXPECT_FALSE(std::filesystem::exists(job.Target));
    }
  }
}

// The count pass is worth its read only where a progress line may be drawn: a host off a
// terminal, or one that holds its lines for a batch, says it has no use for it.
TEST(TerminalHost, WantsTheLineCountOnlyForItsProgressLine) {
  std::vector<TDeferredLine> lines;
  const struct {
    const char* Name;
    bool ShowProgress;
    std::vector<TDeferredLine>* Deferred;
    bool Wants;
  } cases[] = {
      {"OnATerminal", true, nullptr, true},
      {"OffATerminal", false, nullptr, false},
      {"FileOfABatchOnATerminal", true, &lines, false},
      {"FileOfABatchOffATerminal", false, &lines, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::ostringstream messages;
    const TTerminalHost host({.ShowProgress = c.ShowProgress, .Deferred = c.Deferred}, messages);
    EXPECT_EQ(host.WantsLineCount(), c.Wants);
  }
}

}  // namespace
}  // namespace sondrix::cli
