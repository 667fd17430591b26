// End-to-end tests: the built sondrix-convert, run as a user's script would run it.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ConvertProcess.h"
#include "RunReport.h"
#include "SourceGenerator.h"
#include "SourceSamples.h"
#include "TestSupport.h"
#include "formats/netcdf/ChunkCoder.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix::test {
namespace {

using namespace samples;
namespace fs = std::filesystem;

std::string Replaced(std::string text, std::string_view placeholder, std::string_view value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

std::string RegexEscaped(std::string_view text) {
  static const std::regex Special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(std::string(text), Special, R"(\$&)");
}

std::size_t Occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', begin)) {
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  if (begin < text.size()) lines.push_back(text.substr(begin));
  return lines;
}

// For files of megabytes, where reading through stream iterators would be slow.
bool SameBytes(const std::string& path, const std::string& otherPath) {
  const auto whole = [](const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(fs::file_size(name)), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
  };
  return whole(path) == whole(otherPath);
}

// Stations of 98 data records each, 99 lines and 98 rows a station.
std::string StationsOf98Rows(int stations) {
  std::string source;
  const std::string station = Station511("99") + "\r\n";
  const std::string data = Data511() + "\r\n";
  for (int i = 0; i < stations; ++i) {
    source += station;
    for (int j = 0; j < 98; ++j)
      source += data;
  }
  return source;
}

// Whole stations of varied content, at least `bytes` of them: a NetCDF target of such a source
// is not much smaller than the source, as one of repeated rows would be.
std::string GeneratedSource(std::size_t bytes) {
  gensource::TSourceGenerator generator({.CutInsideFields = false});
  std::string source;
  while (source.size() < bytes)
    generator.AppendStation(source);
  return source;
}

// Enough stations for the progress line, which wants 100000 lines.
constexpr int ProgressStations = 1011;

// A terminal shows each line end as CR LF.
std::string AsTyped(const std::string& terminalText) {
  return Replaced(terminalText, "\r\n", "\n");
}

class SondrixConvert : public ::testing::Test {
 protected:
  std::string Write(std::string_view name, std::string_view bytes) const {
    const std::string path = Dir.Path(name);
    WriteFile(path, bytes);
    return path;
  }
  std::string Folder(std::string_view name) const {
    const std::string path = Dir.Path(name);
    fs::create_directories(path);
    return path;
  }

  TTempDir Dir;
};

// ---------------------------------------------------------------------------------------------
// One file: every exit status, the layouts, the options that shape a run.

struct TOutcomeCase {
  const char* Name = "";
  std::optional<std::string> Source = std::nullopt;  // no source file when absent
  std::vector<std::string> Options = {};
  std::optional<std::string> TargetBefore = std::nullopt;  // no target before the run if absent
  int ExitStatus = 0;
  std::string Message = {};  // after "sondrix-convert: SOURCE: "; {target} is the target path
  std::optional<std::string> TargetAfter = std::nullopt;  // no target after the run if absent
  bool TargetIsFolder = false;
  bool EmptyTargetPath = false;
  const char* TargetName = "st.txt";  // in the test's folder
};

std::vector<TOutcomeCase> OutcomeCases() {
  const std::string success = "Conversion successfully completed";
  // Every failure ends with what it left at the target.
  const std::string unknown = "Unknown file format. No file is left at {target}.";
  const std::string partial =
      " The stations before line 3 were kept in a complete file at {target}.";
  return {
      {.Name = "Layout511Converted",
       .Source = Source511(),
       .ExitStatus = 0,
       .Message = success,
       .TargetAfter = Target511()},
      {.Name = "Layout31Converted",
       .Source = Source31(),
       .ExitStatus = 0,
       .Message = std::string(LayoutReportTexts(Layout31Index).Success),
       .TargetAfter = Target31()},
      {.Name = "LineWith511AndWith31IsLayout511",
       .Source = Lines({"31" + Station511().substr(2), Data511()}),
       .ExitStatus = 0,
       .Message = success,
       .TargetAfter = Header511() + Row511()},
      {
          .Name = "Layout31ForcedOnLayout511Source",
          .Source = Source511(),
          .Options = {"--layout", "31"},
          .ExitStatus = 2,
          .Message = unknown,
      },
      {
          .Name = "Layout511ForcedOnLayout31Source",
          .Source = Source31(),
          .Options = {"--layout=511"},
          .ExitStatus = 2,
          .Message = unknown,
      },
      {.Name = "AutoLayoutGivenExplicitly",
       .Source = Source31(),
       .Options = {"-l", "auto"},
       .ExitStatus = 0,
       .Message = std::string(LayoutReportTexts(Layout31Index).Success),
       .TargetAfter = Target31()},
      {
          .Name = "UnrecognisedFirstLineInLayout511Words",
          .Source = Lines({"hello"}),
          .ExitStatus = 2,
          .Message = unknown,
      },
      {.Name = "EmptySource", .Source = "", .ExitStatus = 2, .Message = unknown},
      {.Name = "WrongFormat",
       .Source = WrongFormatSource511(),
       .ExitStatus = 1,
       .Message = "Wrong file format. Line No 3." + partial,
       .TargetAfter = Header511() + Row511()},
      {.Name = "WrongFormatLayout31",
       .Source = Lines({Station31(), Data31First(), Station31()}),
       .ExitStatus = 1,
       .Message = "Wrong file format. Line No 3." + partial,
       .TargetAfter = Header31() + Row31First()},
      {.Name = "MissingSource",
       .ExitStatus = 3,
       .Message = "File not found. No file is left at {target}."},
      {.Name = "MissingSourceKeepsConfirmedTarget",
       .Options = {"-y"},
       .TargetBefore = "old",
       .ExitStatus = 3,
       .Message = "File not found. {target} was not changed.",
       .TargetAfter = "old"},
      {.Name = "TargetIsFolder",
       .Source = Source511(),
       .ExitStatus = 3,
       .Message = "File access denied. The target {target} cannot be written: it is a folder. "
                  "No file is left at {target}.",
       .TargetIsFolder = true},
      // The folder is not made on the way: the target fails to open, naming why.
      {.Name = "TargetInAMissingFolder",
       .Source = Source511(),
       .ExitStatus = 3,
       .Message = "Invalid filename. The target {target} cannot be written: its folder does not "
                  "exist. No file is left at {target}.",
       .TargetName = "missing/st.txt"},
      {.Name = "ExistingTargetRefusedWithoutTerminal",
       .Source = Source511(),
       .TargetBefore = "old",
       .ExitStatus = 4,
       .Message = "Target file already exists: {target}. Not overwritten; use -y to overwrite.",
       .TargetAfter = "old"},
      {.Name = "ExistingTargetOverwrittenWithYes",
       .Source = Source511(),
       .Options = {"-y"},
       .TargetBefore = "old",
       .ExitStatus = 0,
       .Message = success,
       .TargetAfter = Target511()},
      {.Name = "ExistingTargetOverwrittenWithLongYes",
       .Source = Source511(),
       .Options = {"--yes"},
       .TargetBefore = "old",
       .ExitStatus = 0,
       .Message = success,
       .TargetAfter = Target511()},
      {.Name = "CommaSeparatorOnlyInCoordinates",
       .Source = Source511(),
       .Options = {"--decimal-separator", ","},
       .ExitStatus = 0,
       .Message = success,
       .TargetAfter = Target511(",")},
      {.Name = "SeparatorOfSeveralCharacters",
       .Source = Source511(),
       .Options = {"--decimal-separator=::"},
       .ExitStatus = 0,
       .Message = success,
       .TargetAfter = Target511("::")},
      {.Name = "QuietSuccess",
       .Source = Source511(),
       .Options = {"-q"},
       .ExitStatus = 0,
       .TargetAfter = Target511()},
      {.Name = "QuietKeepsFailures",
       .Source = WrongFormatSource511(),
       .Options = {"--quiet"},
       .ExitStatus = 1,
       .Message = "Wrong file format. Line No 3." + partial,
       .TargetAfter = Header511() + Row511()},
      {.Name = "EmptyTargetPath",
       .Source = Source511(),
       .ExitStatus = 64,
       .Message = "Specify source and target filenames.",
       .EmptyTargetPath = true},
  };
}

void PrintTo(const TOutcomeCase& row, std::ostream* out) {
  *out << row.Name;
}

class SondrixConvertOutcome : public SondrixConvert,
                              public ::testing::WithParamInterface<TOutcomeCase> {};

TEST_P(SondrixConvertOutcome, ReportsAndLeavesTheTarget) {
  const TOutcomeCase& row = GetParam();
  const std::string source = Dir.Path("st.dat");
  if (row.Source) WriteFile(source, *row.Source);
  const std::string target = row.EmptyTargetPath ? "" : Dir.Path(row.TargetName);
  const bool folderBefore = fs::exists(fs::path(target).parent_path());
  if (row.TargetBefore) WriteFile(target, *row.TargetBefore);
  if (row.TargetIsFolder) fs::create_directory(target);

  std::vector<std::string> arguments = row.Options;
  arguments.insert(arguments.end(), {source, target});
  const TProcessResult result = RunConvert(arguments);

  EXPECT_EQ(result.ExitStatus, row.ExitStatus);
  EXPECT_EQ(result.Errors,
            row.Message.empty() ? "" : Message(source, Replaced(row.Message, "{target}", target)));
  EXPECT_EQ(result.Output, "");
  if (row.TargetAfter) {
    EXPECT_EQ(ReadFile(target), *row.TargetAfter);
  } else if (!row.EmptyTargetPath) {
    EXPECT_EQ(fs::is_regular_file(target), false);
  }
  if (row.Source) {
    EXPECT_EQ(ReadFile(source), *row.Source);  // a run only ever reads its source
  }
  EXPECT_EQ(fs::exists(fs::path(target).parent_path()), folderBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, SondrixConvertOutcome, ::testing::ValuesIn(OutcomeCases()),
                         [](const auto& test) { return std::string(test.param.Name); });

// ---------------------------------------------------------------------------------------------
// Usage errors stop before any file is touched.

struct TUsageCase {
  const char* Name;
  std::vector<std::string> Arguments;  // {source}, {target} and {out} stand for paths
  const char* Complaint;
};

void PrintTo(const TUsageCase& row, std::ostream* out) {
  *out << row.Name;
}

class SondrixConvertUsage : public SondrixConvert,
                            public ::testing::WithParamInterface<TUsageCase> {};

TEST_P(SondrixConvertUsage, ExitsWith64AndTouchesNothing) {
  const std::string source = Write("st.dat", Source511());
  const std::string target = Dir.Path("st.txt");
  const std::string out = Folder("out");
  std::vector<std::string> arguments;
  for (std::string argument : GetParam().Arguments) {
    argument = Replaced(std::move(argument), "{source}", source);
    argument = Replaced(std::move(argument), "{target}", target);
    arguments.push_back(Replaced(std::move(argument), "{out}", out));
  }

  const TProcessResult result = RunConvert(arguments);

  EXPECT_EQ(result.ExitStatus, 64);
  EXPECT_EQ(result.Output, "");
  EXPECT_EQ(result.Errors.rfind("sondrix-convert: ", 0), 0U) << result.Errors;
  EXPECT_NE(result.Errors.find(GetParam().Complaint), std::string::npos) << result.Errors;
  EXPECT_NE(result.Errors.find("sondrix-convert --help"), std::string::npos) << result.Errors;
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::is_empty(out));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SondrixConvertUsage,
    ::testing::Values(
        TUsageCase{
            "UnknownLongOption", {"--bogus", "{source}", "{target}"}, "unknown option '--bogus'"},
        TUsageCase{"UnknownShortOption", {"-x", "{source}", "{target}"}, "unknown option '-x'"},
        TUsageCase{"NoOperands", {}, "missing SOURCE and TARGET"},
        TUsageCase{"NoTarget", {"{source}"}, "missing TARGET"},
        TUsageCase{"TooManyOperands", {"{source}", "{target}", "{target}"}, "too many operands"},
        TUsageCase{"BadLayout", {"--layout", "17", "{source}", "{target}"}, "invalid layout '17'"},
        TUsageCase{"LayoutWithoutValue",
                   {"{source}", "{target}", "--layout"},
                   "'--layout' requires a value"},
        TUsageCase{"EmptyDecimalSeparator",
                   {"--decimal-separator=", "{source}", "{target}"},
                   "decimal separator must not be empty"},
        TUsageCase{"FolderIsAFile", {"-d", "{source}", "{source}"}, "is not a folder"},
        TUsageCase{"FolderMissing", {"-d", "{out}/none", "{source}"}, "is not a folder"},
        TUsageCase{"FolderWithoutSources", {"-d", "{out}"}, "missing SOURCE"},
        TUsageCase{"SourceNamingNoFileStopsTheWholeBatch",
                   {"--target-dir={out}", "{source}", "{out}/"},
                   "names no file"},
        TUsageCase{"TreeWithoutTargetFolder", {"-r", "{out}"}, "-r needs a target folder"},
        TUsageCase{"PatternWithoutTree",
                   {"--include=*.x", "-d", "{out}", "{source}"},
                   "--follow, --include and --exclude apply to -r only"},
        TUsageCase{
            "EmptyPattern", {"-r", "--exclude=", "-d", "{out}", "{out}"}, "must not be empty"},
        TUsageCase{"NoJobs", {"-j", "0", "{source}", "{target}"}, "invalid number of jobs '0'"},
        TUsageCase{
            "JobsNotANumber", {"--jobs=two", "{source}", "{target}"}, "invalid number of jobs"},
        TUsageCase{
            "BadSummary", {"--summary=xml", "{source}", "{target}"}, "invalid summary 'xml'"},
        // Creation options are checked, naming the option, before any file of a batch.
        TUsageCase{"OptionWithoutValue",
                   {"--option=DEFLATE_LEVEL", "{source}", "{target}"},
                   "--option needs NAME=VALUE"},
        TUsageCase{"UnknownOutputOption",
                   {"--option=COMPRESS=YES", "-d", "{out}", "{source}"},
                   "unknown output option COMPRESS"},
        TUsageCase{"BadOutputOptionValue",
                   {"--to=netcdf", "--option=deflate_level=11", "-d", "{out}", "{source}"},
                   "the output option DEFLATE_LEVEL takes 1 to 9, not '11'"}),
    [](const auto& test) { return std::string(test.param.Name); });

// ---------------------------------------------------------------------------------------------
// Batches.

enum class TFileKind { Converted511, Converted31, WrongFormat, UnknownFormat, Missing, Refused };

struct TBatchCase {
  const char* Name;
  std::vector<TFileKind> Files;
  int ExitStatus;
};

void PrintTo(const TBatchCase& row, std::ostream* out) {
  *out << row.Name;
}

class SondrixConvertBatch : public SondrixConvert,
                            public ::testing::WithParamInterface<TBatchCase> {};

TEST_P(SondrixConvertBatch, ConvertsEveryFileAndExitsWithTheWorstStatus) {
  // Names with and without extensions; the targets are named after them.
  const std::vector<std::pair<std::string, std::string>> names = {{"first.dat", "first.txt"},
                                                                  {"second", "second.txt"},
                                                                  {"third.x.dat", "third.x.txt"},
                                                                  {".fourth", ".fourth.txt"}};
  const std::string in = Folder("in");
  const std::string out = Folder("out");
  std::vector<std::string> arguments = {"-d", out};
  std::string expectedErrors;
  std::vector<std::pair<std::string, std::optional<std::string>>> expectedTargets;
  for (std::size_t i = 0; i < GetParam().Files.size(); ++i) {
    const std::string source = in + "/" + names[i].first;
    const std::string target = out + "/" + names[i].second;
    arguments.push_back(source);
    std::optional<std::string> expectedTarget;
    switch (GetParam().Files[i]) {
      case TFileKind::Converted511:
        WriteFile(source, Source511());
        expectedErrors += Message(source, "Conversion successfully completed");
        expectedTarget = Target511();
        break;
      case TFileKind::Converted31:
        WriteFile(source, Source31());
        expectedErrors += Message(source, LayoutReportTexts(Layout31Index).Success);
        expectedTarget = Target31();
        break;
      case TFileKind::WrongFormat:
        WriteFile(source, WrongFormatSource511());
        expectedErrors += Message(source,
                                  "Wrong file format. Line No 3. The stations before line "
                                  "3 were kept in a complete file at " +
                                      target + ".");
        expectedTarget = Header511() + Row511();
        break;
      case TFileKind::UnknownFormat:
        WriteFile(source, Lines({"hello"}));
        expectedErrors +=
            Message(source, "Unknown file format. No file is left at " + target + ".");
        break;
      case TFileKind::Missing:
        expectedErrors += Message(source, "File not found. No file is left at " + target + ".");
        break;
      case TFileKind::Refused:
        WriteFile(source, Source511());
        WriteFile(target, "old");
        expectedErrors += Message(source, "Target file already exists: " + target +
                                              ". Not overwritten; use -y to overwrite.");
        expectedTarget = "old";
        break;
    }
    expectedTargets.emplace_back(target, expectedTarget);
  }

  const TProcessResult result = RunConvert(arguments);

  EXPECT_EQ(result.ExitStatus, GetParam().ExitStatus);
  EXPECT_EQ(result.Errors, expectedErrors);
  for (const auto& [target, content] : expectedTargets) {
    SCOPED_TRACE(target);
    if (content) {
      EXPECT_EQ(ReadFile(target), *content);
    } else {
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SondrixConvertBatch,
    ::testing::Values(
        TBatchCase{"AllConverted", {TFileKind::Converted31, TFileKind::Converted511}, 0},
        TBatchCase{"FailureInTheMiddle",
                   {TFileKind::Converted511, TFileKind::WrongFormat, TFileKind::Converted31,
                    TFileKind::Converted511},
                   1},
        TBatchCase{"WorstOfSeveralFailures",
                   {TFileKind::UnknownFormat, TFileKind::Missing, TFileKind::Converted511,
                    TFileKind::WrongFormat},
                   3},
        TBatchCase{"RefusedTargetIsWorst",
                   {TFileKind::Refused, TFileKind::Missing, TFileKind::Converted511},
                   4}),
    [](const auto& test) { return std::string(test.param.Name); });

// ---------------------------------------------------------------------------------------------
// The log, the same-file protection, paths and options.

TEST_F(SondrixConvert, LogAppendsOneLinePerLayout511Report) {
  const std::string log = Write("run.log", "earlier line\n");
  struct TRun {
    std::string Source;
    std::string LinePattern;  // after the date and time; {source} and {target} are the paths
  };
  const std::vector<TRun> runs = {
      {Source511(), "- Conversion FROM {source} TO {target} Successfully completed"},
      {WrongFormatSource511(), ": Wrong file format. File: {source} Line No: 3"},
      {Source31(), ""},  // layout 31 writes no log line
      {Lines({"hello"}), "- Unknown file format: {source}"},
  };
  std::vector<std::string> expected = {"earlier line"};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::string source = Write("st" + std::to_string(i) + ".dat", runs[i].Source);
    const std::string target = Dir.Path("st" + std::to_string(i) + ".txt");
    RunConvert({"--log", log, source, target});
    if (runs[i].LinePattern.empty()) continue;
    expected.push_back(
        Replaced(Replaced(runs[i].LinePattern, "{source}", source), "{target}", target));
  }

  const std::vector<std::string> lines = SplitLines(ReadFile(log));
  EXPECT_EQ(ReadFile(log).back(), '\n');
  ASSERT_EQ(lines.size(), expected.size()) << ReadFile(log);
  EXPECT_EQ(lines[0], expected[0]);
  // The C locale's formats: %m/%d/%y and %H:%M:%S; at midnight the date stands alone.
  const std::string dateTime = R"(\d\d/\d\d/\d\d( \d\d:\d\d:\d\d)?)";
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(dateTime + RegexEscaped(expected[i]))))
        << lines[i];
  }
}

TEST_F(SondrixConvert, UnusableLogStopsBeforeAnyConversion) {
  const std::string source = Write("st.dat", Source511());
  const std::string target = Dir.Path("st.txt");
  const std::string log = Folder("log");

  const TProcessResult result = RunConvert({"--log", log, source, target});

  EXPECT_EQ(result.ExitStatus, 3);
  EXPECT_EQ(result.Errors, Message(log, "File access denied."));
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(SondrixConvert, LogWriteFailureIsAnIoFailureAfterTheReport) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string source = Write("st.dat", Source511());
  const std::string target = Dir.Path("st.txt");

  const TProcessResult result = RunConvert({"--log", "/dev/full", source, target});

  EXPECT_EQ(result.ExitStatus, 3);
  EXPECT_EQ(result.Errors, Message("/dev/full", "I/O error 112.") +
                               Message(source, "Conversion successfully completed"));
  EXPECT_EQ(ReadFile(target), Target511());
}

TEST_F(SondrixConvert, SourceNamedAgainAsTargetStaysUnchanged) {
  const std::string source = Write("st.dat", Source511());
  const std::string link = Dir.Path("link.dat");
  fs::create_symlink(source, link);

  for (const std::string& target : {source, link}) {
    SCOPED_TRACE(target);
    const TProcessResult confirmed = RunConvert({"-y", source, target});
    EXPECT_EQ(confirmed.ExitStatus, 3);
    EXPECT_EQ(confirmed.Errors, Message(source, "I/O error 32. The target " + target +
                                                    " cannot be written: it is the source. " +
                                                    target + " was not changed."));
    EXPECT_EQ(ReadFile(source), Source511());

    // Without a Yes the question comes first, and nothing is opened.
    const TProcessResult refused = RunConvert({source, target});
    EXPECT_EQ(refused.ExitStatus, 4);
    EXPECT_EQ(ReadFile(source), Source511());
  }
}

TEST_F(SondrixConvert, PathsAreUsedAsGivenAndDoubleDashEndsOptions) {
  Write("-st.dat", Source511());

  const TProcessResult result =
      RunConvert({"-q", "--", "-st.dat", "-y"}, {.WorkingDirectory = Dir.Root().string()});

  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(result.Errors, "");
  EXPECT_EQ(ReadFile(Dir.Path("-y")), Target511());
}

TEST_F(SondrixConvert, OptionsMayFollowTheOperands) {
  const std::string source = Write("st.dat", Source511());
  const std::string target = Write("st.txt", "old");

  const TProcessResult result = RunConvert({source, target, "-y", "--decimal-separator", ","});

  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(ReadFile(target), Target511(","));
}

TEST_F(SondrixConvert, HelpAndVersionGoToStandardOutput) {
  for (const char* help : {"--help", "-h"}) {
    // Help wins over the operands' faults.
    const TProcessResult result = RunConvert({help, "only-one-operand"});
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Errors, "");
    EXPECT_EQ(result.Output.rfind("Usage: sondrix-convert [OPTION]... SOURCE TARGET\n", 0), 0U);
    for (const char* part :
         {"-d, --target-dir", "--layout", "--yes", "--decimal-separator", "--log", "--quiet",
          "Exit status:", "\n  0   ", "\n  1   ", "\n  2   ", "\n  3   ", "\n  4   ", "\n  64  ",
          "\n  128+N  ", "(/dev/tty)", "must be a regular file", "'-' (standard input)",
          "SIGINT (Ctrl-C), SIGTERM and SIGHUP"}) {
      EXPECT_NE(result.Output.find(part), std::string::npos) << part;
    }
  }

  const TProcessResult version = RunConvert({"--version"});
  EXPECT_EQ(version.ExitStatus, 0);
  EXPECT_EQ(version.Output, "sondrix-convert " SONDRIX_VERSION "\n");
  EXPECT_EQ(version.Errors, "");
}

// ---------------------------------------------------------------------------------------------
// The user's locale: decimal separator and log date formats. Locales are built for the test,
// since a minimal system has none but C.

class SondrixConvertLocale : public SondrixConvert {
 protected:
  static void SetUpTestSuite() {
    Locales = std::make_unique<TTempDir>();
    for (const char* name : {"de_DE", "en_US"}) {
      const std::string command = "localedef -i " + std::string(name) + " -f UTF-8 " +
                                  Locales->Path(std::string(name) + ".UTF-8") + " >/dev/null 2>&1";
      static_cast<void>(std::system(command.c_str()));
    }
  }
  static void TearDownTestSuite() { Locales.reset(); }

  void SetUp() override {
    for (const char* name : {"de_DE.UTF-8", "en_US.UTF-8"}) {
      if (!fs::is_directory(Locales->Path(name))) GTEST_SKIP() << "localedef cannot build " << name;
    }
  }

  static std::unique_ptr<TTempDir> Locales;
};

std::unique_ptr<TTempDir> SondrixConvertLocale::Locales;

TEST_F(SondrixConvertLocale, SeparatorAndLogFormatsComeFromTheEnvironment) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Environment;
    std::vector<std::string> Options;
    std::string Separator;
    std::string DateTime;  // pattern of the log line's date and time
  };
  const std::vector<TCase> cases = {
      {"German", {"LC_ALL=de_DE.UTF-8"}, {}, ",", R"(\d\d\.\d\d\.\d{4}( \d\d:\d\d:\d\d)?)"},
      {"GermanWithPointOption",
       {"LC_ALL=de_DE.UTF-8"},
       {"--decimal-separator", "."},
       ".",
       R"(\d\d\.\d\d\.\d{4}( \d\d:\d\d:\d\d)?)"},
      // en_US gives its long time as %r, 12 hours with AM or PM.
      {"American", {"LC_ALL=en_US.UTF-8"}, {}, ".", R"(\d\d/\d\d/\d{4}( \d\d:\d\d:\d\d [AP]M)?)"},
      {"LangOnly",
       {"LC_ALL=", "LANG=de_DE.UTF-8"},
       {},
       ",",
       R"(\d\d\.\d\d\.\d{4}( \d\d:\d\d:\d\d)?)"},
      {"NumbersOnly",
       {"LC_ALL=", "LANG=C", "LC_NUMERIC=de_DE.UTF-8"},
       {},
       ",",
       R"(\d\d/\d\d/\d\d( \d\d:\d\d:\d\d)?)"},
      // A locale the system lacks leaves the C library at "C", whose formats stand.
      {"MissingLocale", {"LC_ALL=xx_XX.UTF-8"}, {}, ".", R"(\d\d/\d\d/\d\d( \d\d:\d\d:\d\d)?)"},
  };
  const std::string source = Write("st.dat", Source511());
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::string target = Dir.Path(std::string(row.Name) + ".txt");
    const std::string log = Dir.Path(std::string(row.Name) + ".log");
    std::vector<std::string> environment = row.Environment;
    environment.push_back("LOCPATH=" + Locales->Root().string());
    std::vector<std::string> arguments = row.Options;
    arguments.insert(arguments.end(), {"--log", log, source, target});

    const TProcessResult result = RunConvert(arguments, {.Environment = environment});

    EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
    EXPECT_EQ(ReadFile(target), Target511(row.Separator));
    const std::string logLine = ReadFile(log);
    EXPECT_TRUE(std::regex_match(
        logLine, std::regex(row.DateTime + RegexEscaped("- Conversion FROM " + source + " TO " +
                                                        target + " Successfully completed\n"))))
        << logLine;
  }
}

// Every message in the user's language, whatever the layout, each line in one language; the log
// file keeps its English lines. The language comes from the environment's names alone, so no
// locale needs building.
TEST_F(SondrixConvert, MessagesFollowTheLanguageOfTheEnvironmentForBothLayouts) {
  const std::string wrong31 = Write("w31.dat", Lines({Station31(), Data31First(), Station31()}));
  std::string badValue = Data511();
  badValue.replace(18, 4, "12 x");  // temperature, columns 19-22
  const std::string notStorable = Write("nv.dat", Lines({Station511("01"), badValue}));
  const std::vector<std::vector<std::string>> runs = {
      {"-y", Write("a.dat", Source511()), Dir.Path("a.txt")},
      {"-y", Write("b.dat", Source31()), Dir.Path("b.txt")},
      {"-y", Write("w.dat", WrongFormatSource511()), Dir.Path("w.txt")},
      {"-y", wrong31, Dir.Path("w31.txt")},
      {"-y", Write("u.dat", "no station\r\n"), Dir.Path("u.txt")},
      {"-y", Dir.Path("missing.dat"), Dir.Path("m.txt")},
      {"-y", Write("f.dat", Source31()), Dir.Path("no/such/folder/f.txt")},
      {Write("t.dat", Source511()), Write("t.txt", "old")},
      {"-y", "--layout=7", "x.dat", "y.txt"},
      {"-y", "-d", Dir.Path(""), Dir.Path("a.dat"), Dir.Path("b.dat")},
      {"-y", "--to=netcdf", notStorable, Write("old.nc", "old")},
      {"-y", "--to=netcdf", notStorable, Dir.Path("none.nc")},
      {"--check", Dir.Path("w.dat"), Dir.Path("w31.dat"), Dir.Path("u.dat")},
      {"--check", "--to=netcdf", Write("v.dat", Lines({Station511("01"), Data511("512")}))},
  };
  const auto withoutNames = [&](std::string line) {
    // Paths, the program's name, the words of options and quoted field texts are not language.
    line = std::regex_replace(line, std::regex(R"("[^"]*"|'[^']*'|«[^»]*»)"), "Q");
    line = std::regex_replace(line, std::regex(RegexEscaped(Dir.Path("")) + R"([^ :']*)"), "P");
    return std::regex_replace(
        line, std::regex(R"(sondrix-convert|\bauto\b|--?[a-z]+(=\w+)?|\.(dat|txt))"), "N");
  };
  const std::regex latin("[A-Za-z]{2,}");
  const std::regex cyrillic("[\xD0\xD1]");
  for (const auto& arguments : runs) {
    SCOPED_TRACE(arguments[arguments.size() - 2]);
    const TProcessResult russian =
        RunConvert(arguments, {.Environment = {"LC_ALL=", "LANG=ru_RU.UTF-8"}});
    const TProcessResult english = RunConvert(arguments, {.Environment = {"LC_ALL=C.UTF-8"}});
    EXPECT_EQ(russian.ExitStatus, english.ExitStatus);
    ASSERT_FALSE(russian.Errors.empty());
    std::istringstream russianLines(russian.Errors + russian.Output);
    for (std::string line; std::getline(russianLines, line);) {
      EXPECT_FALSE(std::regex_search(withoutNames(line), latin)) << line;
    }
    EXPECT_FALSE(std::regex_search(english.Errors + english.Output, cyrillic)) << english.Errors;
  }
  // The log keeps its fixed English lines under a Russian locale.
  const std::string log = Dir.Path("ru.log");
  RunConvert({"-y", "--log", log, Dir.Path("a.dat"), Dir.Path("a.txt")},
             {.Environment = {"LC_ALL=", "LANG=ru_RU.UTF-8"}});
  EXPECT_NE(ReadFile(log).find("Successfully completed"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// On a terminal: the overwrite question and the progress line.

constexpr std::string_view Question =
    "Target file already exists. Data, contained in this file, will be lost. Do you wish to "
    "continue? [Y/n] ";

TEST_F(SondrixConvert, QuestionOnTerminalTakesTheAnswerTyped) {
  struct TCase {
    const char* Name;
    const char* Typed;
    int ExitStatus;
    std::size_t Questions;
  };
  const std::vector<TCase> cases = {
      {"Enter", "\n", 0, 1},        {"y", "y\n", 0, 1},   {"Yes", " YES \n", 0, 1},
      {"n", "n\n", 4, 1},           {"No", "No\n", 4, 1}, {"AskedAgain", "maybe\ny\n", 0, 2},
      {"EndOfInput", "\x04", 4, 1},
  };
  const std::string source = Write("st.dat", Source511());
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::string target = Write("st.txt", "old");

    const TProcessResult result = RunConvertOnTerminal({source, target}, row.Typed);

    EXPECT_EQ(result.ExitStatus, row.ExitStatus) << result.Errors;
    // The question names the file that is about to be lost.
    EXPECT_EQ(
        Occurrences(result.Errors, "sondrix-convert: " + target + ": " + std::string(Question)),
        row.Questions)
        << result.Errors;
    EXPECT_EQ(ReadFile(target), row.ExitStatus == 0 ? Target511() : "old");
    // A small source shows no progress line.
    EXPECT_EQ(result.Errors.find("% ("), std::string::npos);
  }
}

TEST_F(SondrixConvert, QuestionStaysOnTheTerminalWhenErrorsGoToALog) {
  struct TCase {
    const char* Typed;
    int ExitStatus;
  };
  const std::string source = Write("st.dat", Source511());
  for (const TCase& row : {TCase{"y\n", 0}, TCase{"n\n", 4}}) {
    SCOPED_TRACE(row.Typed);
    const std::string target = Write("st.txt", "old");

    const TProcessResult result =
        RunConvertOnTerminal({source, target}, row.Typed, {.ErrorsOffTerminal = true});

    EXPECT_EQ(result.ExitStatus, row.ExitStatus);
    EXPECT_NE(result.Terminal.find("sondrix-convert: " + target + ": " + std::string(Question)),
              std::string::npos)
        << result.Terminal;
    EXPECT_EQ(result.Errors,
              row.ExitStatus == 0 ? Message(source, "Conversion successfully completed") : "");
    EXPECT_EQ(ReadFile(target), row.ExitStatus == 0 ? Target511() : "old");
  }
}

TEST_F(SondrixConvert, YesNeedsNoTerminal) {
  const std::string source = Write("st.dat", Source511());
  const std::string target = Write("st.txt", "old");

  const TProcessResult result = RunConvertOnTerminal({"-y", source, target}, "n\n");

  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Errors.find("[Y/n]"), std::string::npos);
  EXPECT_EQ(ReadFile(target), Target511());
}

TEST_F(SondrixConvert, ProgressLineOnlyOnTerminal) {
  // 100089 lines, 99078 rows.
  const std::string sourcePath = Write("big.dat", StationsOf98Rows(ProgressStations));
  const std::string success = Message(sourcePath, "Conversion successfully completed");

  const TProcessResult plain = RunConvert({sourcePath, Dir.Path("plain.txt")});
  EXPECT_EQ(plain.ExitStatus, 0);
  EXPECT_EQ(plain.Errors, success);

  const TProcessResult shown = RunConvertOnTerminal({sourcePath, Dir.Path("shown.txt")}, "");
  EXPECT_EQ(shown.ExitStatus, 0);
  const std::string progress = "\rsondrix-convert: " + sourcePath + ": ";
  const std::size_t redraws = Occurrences(shown.Errors, progress);
  EXPECT_GE(redraws, 90U) << shown.Errors;
  EXPECT_LE(redraws, 102U);  // at most once per percent
  EXPECT_NE(shown.Errors.find(progress + "0% (0 rows)"), std::string::npos);
  EXPECT_NE(shown.Errors.find(progress + "50% ("), std::string::npos);
  EXPECT_NE(shown.Errors.find(progress + "98% ("), std::string::npos);
  // The line is blanked before the message, which then stands on a line of its own.
  const std::size_t last = shown.Errors.rfind(progress, shown.Errors.rfind(" rows)"));
  const std::size_t cleared = shown.Errors.find("\r", last + 1);
  ASSERT_NE(cleared, std::string::npos);
  const std::size_t width = cleared - last - 1;
  EXPECT_EQ(shown.Errors.substr(cleared),
            "\r" + std::string(width, ' ') + "\r" + Replaced(success, "\n", "\r\n"));
  EXPECT_TRUE(SameBytes(Dir.Path("shown.txt"), Dir.Path("plain.txt")));
}

// ---------------------------------------------------------------------------------------------
// Sources that cannot be read twice are refused before the target is touched.

TEST_F(SondrixConvert, SourceMustBeARegularFile) {
  struct TCase {
    const char* Name;
    std::string Source;
    std::string Complaint;
  };
  const std::string fifo = Dir.Path("fifo.dat");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<TCase> cases = {
      {"StandardInputAsDash", "-",
       "The source must be a regular file; standard input cannot be read twice."},
      {"StandardInputAsPipe", "/dev/stdin", "The source must be a regular file, not a pipe."},
      {"NamedPipe", fifo, "The source must be a regular file, not a pipe."},
      {"Folder", Folder("folder.dat"), "The source must be a regular file, not a folder."},
      {"Device", "/dev/null", "The source must be a regular file, not a character device."},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::string target = Write("st.txt", "old");

    const TProcessResult result =
        RunConvert({"-y", row.Source, target},
                   {.WorkingDirectory = Dir.Root().string(), .PipedInput = Source511()});

    EXPECT_EQ(result.ExitStatus, 3);
    EXPECT_EQ(result.Errors,
              Message(row.Source, std::string(row.Complaint) + " " + target + " was not changed."));
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_FALSE(fs::exists(Dir.Path("-")));
  }
}

// ---------------------------------------------------------------------------------------------
// A batch whose targets collide is refused whole, before any file is touched.

TEST_F(SondrixConvert, BatchWithCollidingTargetsIsAUsageError) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Sources;  // relative to the test's folder, which is the working one
    std::function<void()> Prepare;     // extra files the case needs
    const char* Complaint;
  };
  const auto link = [this](const char* to, const char* name) {
    return [this, to, name] { fs::create_symlink(to, Dir.Path(name)); };
  };
  const auto hardLink = [this](const char* to, const char* name) {
    return [this, to, name] { fs::create_hard_link(Dir.Path(to), Dir.Path(name)); };
  };
  const std::vector<TCase> cases = {
      {"SameNameInTwoFolders",
       {"a/x.dat", "b/x.dat"},
       {},
       "'a/x.dat' and 'b/x.dat' would both be converted into 'out/x.txt'"},
      {"OneSourceTwice",
       {"a/x.dat", "b/y.dat", "./b/../a/x.dat"},
       {},
       "'a/x.dat' and './b/../a/x.dat' would both be converted into 'out/x.txt'"},
      {"TargetIsAHardLinkOfAnotherSource",
       {"a/x.dat", "b/y.dat"},
       hardLink("b/y.dat", "out/x.txt"),
       "'a/x.dat' would be converted into 'out/x.txt', which is the source 'b/y.dat' of this "
       "batch"},
      {"TargetLinksToItsOwnSource",
       {"b/y.dat", "a/x.dat"},
       link("../a/x.dat", "out/x.txt"),
       "'a/x.dat' would be converted into 'out/x.txt', which is that source itself"},
      {"SourceInTheTargetFolder",
       {"b/y.dat", "out/x.txt"},
       [this] { WriteFile(Dir.Path("out/x.txt"), Source511()); },
       "'out/x.txt' would be converted into 'out/x.txt', which is that source itself"},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.Name);
    fs::remove_all(Dir.Root());
    fs::create_directories(Dir.Path("a"));
    fs::create_directories(Dir.Path("b"));
    fs::create_directories(Dir.Path("out"));
    for (const char* source : {"a/x.dat", "b/x.dat", "b/y.dat"})
      WriteFile(Dir.Path(source), Source511());
    if (row.Prepare) row.Prepare();
    const auto snapshot = [this] {
      std::vector<std::pair<std::string, std::string>> files;
      for (const auto& entry : fs::recursive_directory_iterator(Dir.Root())) {
        if (entry.is_regular_file()) files.emplace_back(entry.path(), ReadFile(entry.path()));
      }
      std::sort(files.begin(), files.end());
      return files;
    };
    const auto before = snapshot();
    std::vector<std::string> arguments = {"-y", "-d", "out"};
    arguments.insert(arguments.end(), row.Sources.begin(), row.Sources.end());

    const TProcessResult result = RunConvert(arguments, {.WorkingDirectory = Dir.Root().string()});

    EXPECT_EQ(result.ExitStatus, 64);
    EXPECT_EQ(result.Errors, "sondrix-convert: " + std::string(row.Complaint) +
                                 "\nTry 'sondrix-convert --help' for more information.\n");
    EXPECT_EQ(snapshot(), before);
  }
}

// ---------------------------------------------------------------------------------------------
// A full disk is an I/O failure, and what was written of the target goes.

TEST_F(SondrixConvert, FullDeviceIsAnIoFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string source = Write("st.dat", Source511());

  const TProcessResult result = RunConvert({"-y", source, "/dev/full"});

  EXPECT_EQ(result.ExitStatus, 3);
  EXPECT_EQ(result.Errors, Message(source,
                                   "I/O error 112. The target /dev/full cannot be "
                                   "written: the disk is full. /dev/full is written where it "
                                   "stands: what went out before the end went to it."));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));  // a device is never removed
  EXPECT_EQ(ReadFile(source), Source511());
}

// A reader that goes away is a broken pipe, told as one: its errno (32) is not the sharing
// violation's code, nor its cause "it is the source".
TEST_F(SondrixConvert, ClosedPipeIsABrokenPipe) {
  const std::string source = Write("st.dat", StationsOf98Rows(200));

  const TProcessResult result = RunConvert(
      {"-y", source, "/dev/stdout"},
      {.Wrapper = {"bash", "-c", "set -o pipefail; \"$@\" | head -c 100 >/dev/null", "bash"}});

  EXPECT_EQ(result.ExitStatus, 3);
  EXPECT_EQ(result.Errors, Message(source,
                                   "I/O error 32. The target /dev/stdout cannot be "
                                   "written: " +
                                       std::string(std::strerror(EPIPE)) +
                                       ". /dev/stdout is written where it stands: what went "
                                       "out before the end went to it."));
  EXPECT_EQ(ReadFile(source), StationsOf98Rows(200));
}

// A file system of 64 KiB, mounted in a mount namespace of the process's own (which needs root,
// as CI has), fills up inside the walk when the first 512 KiB block of a 3 MiB target goes out, or
// at the last write of a 160 KB target.
TEST_F(SondrixConvert, FullFileSystemIsAnIoFailureAndLeavesNoTarget) {
  if (std::system("unshare -m true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no mount namespace can be made here";
  }
  struct TCase {
    const char* Name;
    int Stations;
  };
  const std::string mountPoint = Folder("small");
  // Lists what is left on the small file system on standard output.
  const std::string script =
      "mount -t tmpfs -o size=64k sondrix-test \"$SMALL\" || exit 99; \"$@\"; status=$?; "
      "ls -A \"$SMALL\"; exit $status";
  for (const TCase& row : {TCase{"InsideTheWalk", 200}, TCase{"AtTheLastWrite", 10}}) {
    SCOPED_TRACE(row.Name);
    const std::string source = Write("st.dat", StationsOf98Rows(row.Stations));

    const TProcessResult result =
        RunConvert({"-y", source, mountPoint + "/st.txt"},
                   {.Environment = {"SMALL=" + mountPoint, "PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
                    .Wrapper = {"unshare", "-m", "sh", "-c", script, "sh"}});

    if (result.ExitStatus == 99) GTEST_SKIP() << "tmpfs cannot be mounted: " << result.Errors;
    EXPECT_EQ(result.ExitStatus, 3);
    EXPECT_EQ(result.Errors, Message(source, "I/O error 112. The target " + mountPoint +
                                                 "/st.txt cannot be written: the disk is full. "
                                                 "No file is left at " +
                                                 mountPoint + "/st.txt."));
    EXPECT_EQ(result.Output, "");
    EXPECT_EQ(ReadFile(source), StationsOf98Rows(row.Stations));
  }
}

// ---------------------------------------------------------------------------------------------
// Every failure says what it left at the target, for both formats, and HDF5 says nothing itself.

// A station of three data records whose second holds a temperature that NetCDF cannot store; the
// sheet takes the field as it stands.
std::string BadTemperatureSource() {
  std::string bad = Data511();
  bad.replace(18, 4, "12 x");
  return Lines({Station511("04"), Data511(), bad, Data511()});
}

TEST_F(SondrixConvert, FailuresSayWhatTheyLeftAtTheTarget) {
  struct TCase {
    const char* Name;
    std::string Source;
    const char* Format;
    std::optional<std::string> TargetBefore;  // none: no target before the run
    std::string Message;                      // {target}: the target's path
    bool PartialTarget;                       // a complete file of the stations before the line
  };
  const std::string netCdfCause =
      "Wrong file format. Line No 3. Temperature (columns 19-22): '12 x' is not a number. ";
  const std::string partial =
      "Wrong file format. Line No 3. The stations before line 3 were kept in a complete file at "
      "{target}.";
  const TCase cases[] = {
      {"NetCdfValueOverAnOldTarget", BadTemperatureSource(), "netcdf", "old",
       netCdfCause + "{target} was not changed.", false},
      {"NetCdfValueWithoutATarget", BadTemperatureSource(), "netcdf", std::nullopt,
       netCdfCause + "No file is left at {target}.", false},
      {"NetCdfWrongRecordKeepsTheStationsBefore", WrongFormatSource511(), "netcdf", "old", partial,
       true},
      {"SheetWrongRecordKeepsTheStationsBefore", WrongFormatSource511(), "odv", "old", partial,
       true},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::string source = Write("st.dat", row.Source);
    const std::string target = Dir.Path("st.out");
    fs::remove(target);
    if (row.TargetBefore) WriteFile(target, *row.TargetBefore);

    const TProcessResult result =
        RunConvert({"-y", std::string("--to=") + row.Format, source, target});

    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_EQ(result.Errors, Message(source, Replaced(row.Message, "{target}", target)));
    EXPECT_EQ(result.Errors.find("HDF5"), std::string::npos);
    if (row.PartialTarget) {
      ASSERT_TRUE(fs::exists(target));
      const std::string written = ReadFile(target);
      if (std::string_view(row.Format) == "odv") {
        EXPECT_EQ(written, Header511() + Row511());
      } else {
        EXPECT_EQ(written.substr(1, 3), "HDF");
      }
    } else if (row.TargetBefore) {
      EXPECT_EQ(ReadFile(target), *row.TargetBefore);
    } else {
      EXPECT_FALSE(fs::exists(target));
    }
    // Nothing beside the target either.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir.Root()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (row.TargetBefore || row.PartialTarget ? std::vector<std::string>{"st.dat", "st.out"}
                                                     : std::vector<std::string>{"st.dat"}));
  }
}

// A -j 1 batch into a file system of 1 MiB: the first source's target does not fit, for either
// format; the second's does, and must convert as it would alone, so the first gave its space
// back, HDF5's handles included, before the second began. HDF5 prints nothing of the full disk.
TEST_F(SondrixConvert, BatchFileAfterAFullDiskFindsTheSpaceFree) {
  if (std::system("unshare -m true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no mount namespace can be made here";
  }
  const std::string big = Write("big.dat", GeneratedSource(4 << 20));
  const std::string small = Write("small.dat", GeneratedSource(20 << 10));
  const std::string mountPoint = Folder("small");
  // Lists what is left on the small file system on standard output, hidden files too.
  const std::string script =
      "mount -t tmpfs -o size=1m sondrix-test \"$SMALL\" || exit 99; \"$@\"; status=$?; "
      "ls -A \"$SMALL\"; exit $status";
  for (const std::string format : {"netcdf", "odv"}) {
    SCOPED_TRACE(format);
    const std::string extension = format == "netcdf" ? ".nc" : ".txt";
    const TProcessResult result =
        RunConvert({"-y", "-j", "1", "--to=" + format, "-d", mountPoint, big, small},
                   {.Environment = {"SMALL=" + mountPoint, "PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
                    .Wrapper = {"unshare", "-m", "sh", "-c", script, "sh"}});

    if (result.ExitStatus == 99) GTEST_SKIP() << "tmpfs cannot be mounted: " << result.Errors;
    EXPECT_EQ(result.ExitStatus, 3);
    const std::string bigTarget = mountPoint + "/big" + extension;
    EXPECT_EQ(result.Errors, Message(big, "I/O error 112. The target " + bigTarget +
                                              " cannot be written: the disk is full. No file is "
                                              "left at " +
                                              bigTarget + ".") +
                                 Message(small, "Conversion successfully completed"));
    EXPECT_EQ(result.Output, "small" + extension + "\n");
  }
}

// Each file of a -j 1 batch ends as it would alone at its turn: a first file that fits converts,
// though the next one, which would fill the disk beside it, walks while it closes elsewhere.
TEST_F(SondrixConvert, BatchFileThatFitsAloneIsNotCrowdedOutByTheNext) {
  if (std::system("unshare -m true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no mount namespace can be made here";
  }
  const std::string a = Write("a.dat", GeneratedSource(1 << 20));
  const std::string b = Write("b.dat", GeneratedSource(1 << 20));
  const std::string mountPoint = Folder("small");
  for (const std::string format : {"odv", "netcdf"}) {
    SCOPED_TRACE(format);
    const std::string extension = format == "netcdf" ? ".nc" : ".txt";
    // A disk with room for the first target and half the second.
    const std::string alone = Dir.Path("alone" + extension);
    ASSERT_EQ(RunConvert({"-y", "--to=" + format, a, alone}).ExitStatus, 0);
    const auto bytes = fs::file_size(alone);
    const std::string size = std::to_string((bytes + bytes / 2) / 1024 + 64) + "k";
    const std::string script = "mount -t tmpfs -o size=" + size +
                               " sondrix-test \"$SMALL\" || exit 99; \"$@\"; status=$?; "
                               "ls -A \"$SMALL\"; exit $status";
    const TProcessResult result =
        RunConvert({"-y", "-j", "1", "--to=" + format, "-d", mountPoint, a, b},
                   {.Environment = {"SMALL=" + mountPoint, "PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
                    .Wrapper = {"unshare", "-m", "sh", "-c", script, "sh"}});
    if (result.ExitStatus == 99) GTEST_SKIP() << "tmpfs cannot be mounted: " << result.Errors;
    EXPECT_EQ(result.ExitStatus, 3) << result.Errors;
    EXPECT_NE(result.Errors.find(Message(a, "Conversion successfully completed")),
              std::string::npos)
        << result.Errors;
    EXPECT_NE(result.Errors.find("the disk is full"), std::string::npos) << result.Errors;
    EXPECT_EQ(result.Output, "a" + extension + "\n");
  }
}

// ---------------------------------------------------------------------------------------------
// Signals: the run stops, removes the target it began, and the program exits with 128 + the
// signal. The terminal's output is stopped (Ctrl-S) before the start, so the run waits at its
// first progress line, before its first row, until the signal has come: no timing is involved.

class SondrixConvertSignal : public SondrixConvert {
 protected:
  static void SetUpTestSuite() {
    Sources = std::make_unique<TTempDir>();
    BigBytes = StationsOf98Rows(ProgressStations);
    WriteFile(Sources->Path("big.dat"), BigBytes);
  }
  static void TearDownTestSuite() {
    Sources.reset();
    BigBytes.clear();
  }

  static std::string BigSource() { return Sources->Path("big.dat"); }

  // Sends the signal the way the case says and resumes the terminal's output.
  static void Interrupt(TConvertProcess& process, int signal, bool fromKeyboard) {
    if (fromKeyboard) {
      process.Type(InterruptKey);  // also resumes the output, as Ctrl-C does
    } else {
      process.Signal(signal);
      process.Type(ResumeOutput);
    }
  }

  static std::unique_ptr<TTempDir> Sources;
  static std::string BigBytes;
};

std::unique_ptr<TTempDir> SondrixConvertSignal::Sources;
std::string SondrixConvertSignal::BigBytes;

struct TSignalCase {
  const char* Name;
  int Signal;
  const char* SignalName;
  bool FromKeyboard = false;
  bool TargetExisted = false;   // overwritten with -y
  bool Batch = false;           // a second source follows
  bool TargetReplaced = false;  // another file takes the target's name during the run
};

void PrintTo(const TSignalCase& row, std::ostream* out) {
  *out << row.Name;
}

class SondrixConvertSignalDuringWalk : public SondrixConvertSignal,
                                       public ::testing::WithParamInterface<TSignalCase> {};

TEST_P(SondrixConvertSignalDuringWalk, StopsAndDropsTheFileItBegan) {
  const TSignalCase& row = GetParam();
  const std::string out = Folder("out");
  const std::string target = out + "/big.txt";
  const std::string second = Write("second.dat", Source511());
  if (row.TargetExisted) WriteFile(target, "old");
  std::vector<std::string> arguments = {"-y"};
  if (row.Batch) {
    // One file at a time: side by side, the second file would be converted meanwhile.
    arguments.insert(arguments.end(), {"-j", "1", "-d", out, BigSource(), second});
  } else {
    arguments.insert(arguments.end(), {BigSource(), target});
  }

  TConvertProcess process(arguments, {}, TTerminalUse::HeldTerminal);
  // The run opens the file it writes, in the target's folder, before it counts the lines; the
  // target's own name appears only at the end.
  const std::string descriptors = "/proc/" + std::to_string(process.ProcessId()) + "/fd";
  const auto targetBegun = [&](const TProcessResult&) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(descriptors, error)) {
      if (fs::read_symlink(entry.path(), error).string().starts_with(out + "/")) return true;
    }
    return false;
  };
  ASSERT_TRUE(process.WaitFor(targetBegun)) << process.Finish().Errors;
  const std::string other = Write("other.txt", "someone else's file");
  if (row.TargetReplaced) fs::rename(other, target);
  Interrupt(process, row.Signal, row.FromKeyboard);
  const TProcessResult result = process.Finish();

  EXPECT_EQ(result.ExitStatus, 128 + row.Signal);
  // An existing target was never touched: it stays, as does a file put in its place.
  const bool targetStays = row.TargetReplaced || row.TargetExisted;
  const std::string interrupted = "interrupted by " + std::string(row.SignalName) + "; " + target +
                                  (targetStays ? " not converted" : " removed");
  EXPECT_TRUE(AsTyped(result.Errors)
                  .ends_with(Message(BigSource(), "Conversion stopped.") +
                             Message(BigSource(), interrupted)))
      << result.Errors;
  EXPECT_EQ(result.Errors.find("successfully"), std::string::npos);
  if (row.TargetReplaced) {
    EXPECT_EQ(ReadFile(target), "someone else's file");  // not the file the run opened
  } else if (row.TargetExisted) {
    EXPECT_EQ(ReadFile(target), "old");
  } else {
    EXPECT_FALSE(fs::exists(target));
  }
  // A batch stops after the interrupted file.
  EXPECT_EQ(result.Errors.find(second), std::string::npos);
  EXPECT_FALSE(fs::exists(out + "/second.txt"));
  EXPECT_TRUE(ReadFile(BigSource()) == BigBytes);  // not EXPECT_EQ: megabytes in a failure
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SondrixConvertSignalDuringWalk,
    ::testing::Values(TSignalCase{.Name = "CtrlC",
                                  .Signal = SIGINT,
                                  .SignalName = "SIGINT",
                                  .FromKeyboard = true},
                      TSignalCase{.Name = "Term", .Signal = SIGTERM, .SignalName = "SIGTERM"},
                      TSignalCase{.Name = "HangUp", .Signal = SIGHUP, .SignalName = "SIGHUP"},
                      TSignalCase{.Name = "ExistingTargetStaysAsItWas",
                                  .Signal = SIGTERM,
                                  .SignalName = "SIGTERM",
                                  .TargetExisted = true},
                      TSignalCase{.Name = "BatchStopsAfterTheFile",
                                  .Signal = SIGINT,
                                  .SignalName = "SIGINT",
                                  .FromKeyboard = true,
                                  .Batch = true},
                      TSignalCase{.Name = "ReplacedTargetIsLeftAlone",
                                  .Signal = SIGTERM,
                                  .SignalName = "SIGTERM",
                                  .TargetReplaced = true}),
    [](const auto& test) { return std::string(test.param.Name); });

// Under nohup, or as a background job of a shell without job control, a signal is ignored from
// the start; the program keeps it that way and converts to the end.
TEST_F(SondrixConvertSignal, SignalIgnoredAtTheStartStaysIgnored) {
  const std::string target = Dir.Path("big.txt");
  TConvertProcess process({"-q", BigSource(), target},
                          {.Wrapper = {"sh", "-c", "trap '' HUP; exec \"$@\"", "sh"}},
                          TTerminalUse::HeldTerminal);
  // The file the run writes is open in the target's folder before the lines are counted.
  const std::string descriptors = "/proc/" + std::to_string(process.ProcessId()) + "/fd";
  const std::string folder = Dir.Root().string() + "/";
  const auto targetBegun = [&](const TProcessResult&) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(descriptors, error)) {
      if (fs::read_symlink(entry.path(), error).string().starts_with(folder)) return true;
    }
    return false;
  };
  ASSERT_TRUE(process.WaitFor(targetBegun)) << process.Finish().Errors;
  process.Signal(SIGHUP);
  process.Type(ResumeOutput);
  const TProcessResult result = process.Finish();

  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(result.Errors.find("interrupted"), std::string::npos);
  const std::string reference = Dir.Path("reference.txt");
  ASSERT_EQ(RunConvert({BigSource(), reference}).ExitStatus, 0);
  EXPECT_TRUE(SameBytes(target, reference));
}

class SondrixConvertSignalDuringQuestion : public SondrixConvertSignal,
                                           public ::testing::WithParamInterface<TSignalCase> {};

TEST_P(SondrixConvertSignalDuringQuestion, EndsAtOnceAndTouchesNothing) {
  const TSignalCase& row = GetParam();
  const std::string target = Write("st.txt", "old");

  TConvertProcess process({BigSource(), target}, {}, TTerminalUse::Terminal);
  const auto asked = [](const TProcessResult& sofar) {
    return sofar.Errors.find("[Y/n] ") != std::string::npos;
  };
  ASSERT_TRUE(process.WaitFor(asked)) << process.Finish().Errors;
  Interrupt(process, row.Signal, row.FromKeyboard);
  const TProcessResult result = process.Finish();

  EXPECT_EQ(result.ExitStatus, 128 + row.Signal);
  EXPECT_TRUE(AsTyped(result.Errors)
                  .ends_with(Message(BigSource(), "interrupted by " + std::string(row.SignalName) +
                                                      "; " + target + " left as it was")))
      << result.Errors;
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_TRUE(ReadFile(BigSource()) == BigBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SondrixConvertSignalDuringQuestion,
    ::testing::Values(TSignalCase{.Name = "CtrlC",
                                  .Signal = SIGINT,
                                  .SignalName = "SIGINT",
                                  .FromKeyboard = true},
                      TSignalCase{.Name = "Term", .Signal = SIGTERM, .SignalName = "SIGTERM"},
                      TSignalCase{.Name = "HangUp", .Signal = SIGHUP, .SignalName = "SIGHUP"}),
    [](const auto& test) { return std::string(test.param.Name); });

// --option reaches the target's format: a deflate level NetCDF stores, a later attribute replacing
// the flags' by name; the sheet leaves NetCDF's options alone.
TEST_F(SondrixConvert, OutputOptionsReachTheTargetsFormat) {
  const std::string source = Write("st.dat", GeneratedSource(20000));
  const std::vector<std::string> options = {"-q", "--attribute=title=Flag", "--option",
                                            "ATTRIBUTE=title=Option", "--option=DEFLATE_LEVEL=9"};
  const auto convert = [&](const std::string& target, std::vector<std::string> extra) {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.insert(arguments.end(), {source, Dir.Path(target)});
    return RunConvert(arguments);
  };
  const TProcessResult netCdf = convert("st.nc", {});
  ASSERT_EQ(netCdf.ExitStatus, 0) << netCdf.Errors;
  int file = 0;
  ASSERT_EQ(nc_open(Dir.Path("st.nc").c_str(), NC_NOWRITE, &file), NC_NOERR);
  std::size_t length = 0;
  ASSERT_EQ(nc_inq_attlen(file, NC_GLOBAL, "title", &length), NC_NOERR);
  std::string title(length, '\0');
  ASSERT_EQ(nc_get_att_text(file, NC_GLOBAL, "title", title.data()), NC_NOERR);
  EXPECT_EQ(title, "Option");
  int variable = 0;
  ASSERT_EQ(nc_inq_varid(file, "depth", &variable), NC_NOERR);
  int shuffle = 0;
  int deflate = 0;
  int level = 0;
  ASSERT_EQ(nc_inq_var_deflate(file, variable, &shuffle, &deflate, &level), NC_NOERR);
  EXPECT_EQ(level, 9);
  nc_close(file);

  const TProcessResult sheet = convert("st.txt", {});
  ASSERT_EQ(sheet.ExitStatus, 0) << sheet.Errors;
  ASSERT_EQ(RunConvert({"-q", source, Dir.Path("plain.txt")}).ExitStatus, 0);
  EXPECT_EQ(ReadFile(Dir.Path("st.txt")), ReadFile(Dir.Path("plain.txt")));
}

// SONDRIX_NETCDF_CODER picks what deflates the NetCDF chunks of numbers: the targets of either
// coder differ, unset or empty is the build's default, and a name it does not know stops the run
// before any target is made, as a wrong option does.
TEST_F(SondrixConvert, NetCdfCoderComesFromTheEnvironment) {
  const std::string source = Write("st.dat", GeneratedSource(200000));
  const auto convert = [&](const std::string& name, std::vector<std::string> environment) {
    const std::string target = Dir.Path(name + ".nc");
    TProcessResult result =
        RunConvert({"-q", "--to=netcdf", source, target}, {.Environment = std::move(environment)});
    return std::pair{result, fs::exists(target) ? fs::file_size(target) : 0};
  };
  const auto [byDefault, defaultSize] = convert("default", {});
  ASSERT_EQ(byDefault.ExitStatus, 0) << byDefault.Errors;
  const auto [empty, emptySize] = convert("empty", {"SONDRIX_NETCDF_CODER="});
  EXPECT_EQ(empty.ExitStatus, 0) << empty.Errors;
  EXPECT_EQ(emptySize, defaultSize);
  const auto [libdeflate, libdeflateSize] =
      convert("libdeflate", {"SONDRIX_NETCDF_CODER=libdeflate"});
  EXPECT_EQ(libdeflate.ExitStatus, 0) << libdeflate.Errors;
  EXPECT_GT(libdeflateSize, 0U);
  const auto [own, ownSize] = convert("own", {"SONDRIX_NETCDF_CODER=own"});
  if (HasOwnChunkCoder) {
    EXPECT_EQ(own.ExitStatus, 0) << own.Errors;
    EXPECT_EQ(ownSize, defaultSize);
    EXPECT_NE(libdeflateSize, ownSize);
  } else {
    EXPECT_EQ(own.ExitStatus, 64);
    EXPECT_EQ(libdeflateSize, defaultSize);
  }
  for (const std::string value : {"zlib", "Libdeflate", "own "}) {
    SCOPED_TRACE(value);
    const auto [wrong, wrongSize] = convert("wrong", {"SONDRIX_NETCDF_CODER=" + value});
    EXPECT_EQ(wrong.ExitStatus, 64);
    EXPECT_NE(wrong.Errors.find("SONDRIX_NETCDF_CODER"), std::string::npos) << wrong.Errors;
    EXPECT_NE(wrong.Errors.find("'" + value + "'"), std::string::npos) << wrong.Errors;
    EXPECT_FALSE(fs::exists(Dir.Path("wrong.nc")));
  }
}

// SONDRIX_PORTABLE_PATHS=1 takes the portable twins of the vector paths: the same sheet, byte for
// byte; a value other than 0 and 1 stops the run before any target is made.
TEST_F(SondrixConvert, PortablePathsComeFromTheEnvironment) {
  const std::string source = Write("st.dat", GeneratedSource(200000));
  const auto convert = [&](const std::string& name, std::vector<std::string> environment) {
    return RunConvert({"-q", source, Dir.Path(name + ".txt")},
                      {.Environment = std::move(environment)});
  };
  ASSERT_EQ(convert("default", {}).ExitStatus, 0);
  for (const std::string value : {"1", "0", ""}) {
    SCOPED_TRACE(value);
    const TProcessResult result = convert("twins" + value, {"SONDRIX_PORTABLE_PATHS=" + value});
    ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
    EXPECT_EQ(ReadFile(Dir.Path("twins" + value + ".txt")), ReadFile(Dir.Path("default.txt")));
  }
  for (const std::string value : {"yes", "2", "1 "}) {
    SCOPED_TRACE(value);
    const TProcessResult wrong = convert("wrong", {"SONDRIX_PORTABLE_PATHS=" + value});
    EXPECT_EQ(wrong.ExitStatus, 64);
    EXPECT_NE(wrong.Errors.find("SONDRIX_PORTABLE_PATHS"), std::string::npos) << wrong.Errors;
    EXPECT_NE(wrong.Errors.find("'" + value + "'"), std::string::npos) << wrong.Errors;
    EXPECT_FALSE(fs::exists(Dir.Path("wrong.txt")));
  }
}

}  // namespace
}  // namespace sondrix::test
