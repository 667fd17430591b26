// End-to-end tests of whole archives: folder trees (-r), files side by side (-j), the summary.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "ConvertProcess.h"
#include "RunReport.h"
#include "SourceSamples.h"
#include "TestSupport.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix::test {
namespace {

using namespace samples;
namespace fs = std::filesystem;

// Stations of 98 data records each: 99 lines and 98 rows a station.
std::string Stations(int stations) {
  std::string source;
  // The station record announces 99 lines and counts itself, so exactly 98 data records must
  // follow it.
  const std::string station = Station511("99") + "\r\n";
  const std::string data = Data511() + "\r\n";
  for (int i = 0; i < stations; ++i) {
    source += station;
    for (int j = 0; j < 98; ++j)
      source += data;
  }
  return source;
}

// Every regular file under the folder, by path relative to it, with its bytes.
std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // A folder that does not exist reads as an empty one; the iterator below would throw on it.
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      // Keys are relative to the folder, so results from different places compare equal, and the
      // map's order hides the order in which the file system lists entries.
      files.emplace(fs::relative(entry.path(), folder).string(), ReadFile(entry.path()));
    }
  }
  return files;
}

// The log's lines without their date and time, the first two words.
std::vector<std::string> LogTexts(const std::string& log) {
  std::vector<std::string> texts;
  std::size_t begin = 0;
  // Only text closed by a line end counts as a line; whatever follows the last one is dropped.
  for (std::size_t end = log.find('\n'); end != std::string::npos; end = log.find('\n', begin)) {
    const std::string line = log.substr(begin, end - begin);
    const std::size_t time = line.find(' ');
    // In "12.05.2004 14:03:27- Conversion" the spaces are at 10 and 20, so the text starts at 21.
    // A line with fewer than two spaces is kept whole, because npos + 1 wraps to 0.
    texts.push_back(line.substr(line.find(' ', time + 1) + 1));
    begin = end + 1;
  }
  return texts;
}

class SondrixConvertTree : public ::testing::Test {
 protected:
  std::string Write(std::string_view name, std::string_view bytes) const {
    const std::string path = Dir.Path(name);
    // Names such as "src/a/b/deep.dat" may lie in folders that do not exist yet.
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, bytes);
    return path;
  }
  std::string Folder(std::string_view name) const {
    const std::string path = Dir.Path(name);
    // Succeeds too when the folder is already there, for example because Write made it.
    fs::create_directories(path);
    return path;
  }
  // The target a one-file run writes for the source.
  std::string AloneTarget(const std::string& source) const {
    const std::string target = Dir.Path("alone.txt");
    const TProcessResult result = RunConvert({"-y", source, target});
    // Status 1 passes as well as 0: a source of wrong format still leaves a target, and its bytes
    // are wanted here.
    EXPECT_LE(result.ExitStatus, 1) << result.Errors;
    std::string bytes = ReadFile(target);
    // The next call uses the same name, so the old target is removed once its bytes are read;
    // otherwise a failed run could hand back the bytes of an earlier source.
    fs::remove(target);
    return bytes;
  }

  TTempDir Dir;
};

// ---------------------------------------------------------------------------------------------
// A tree in, the same tree out: nested folders, files that are not sources, files of no layout.

struct TTreeCase {
  const char* Name;
  std::vector<std::string> Options;
  std::vector<std::string> Reported;  // sources under src, in the order of their reports
  int ExitStatus;
};

// GoogleTest finds this overload through the namespace of the type and prints the case's name
// instead of its raw bytes.
void PrintTo(const TTreeCase& row, std::ostream* out) {
  *out << row.Name;
}

class SondrixConvertTreeCases : public SondrixConvertTree,
                                public ::testing::WithParamInterface<TTreeCase> {};

TEST_P(SondrixConvertTreeCases, MirrorsTheFoldersInTheOrderOfTheNames) {
  const TTreeCase& row = GetParam();
  const std::map<std::string, std::pair<std::string, std::string>> sources = {
      // source under src: its bytes, its report
      {"a/b/deep.dat", {Source511(), "Conversion successfully completed"}},
      {"a/b/unknown.dat", {Lines({"hello"}), "Unknown file format. No file is left at {target}."}},
      {"a/upper.DAT", {Source31(), std::string(LayoutReportTexts(Layout31Index).Success)}},
      {"top.dat", {Source511(), "Conversion successfully completed"}},
      {"wrong.dat",
       {WrongFormatSource511(),
        "Wrong file format. Line No 3. The stations before line 3 were "
        "kept in a complete file at {target}."}},
      {"z/last.dat", {Source511(), "Conversion successfully completed"}},
  };
  for (const auto& [name, content] : sources)
    Write("src/" + name, content.first);
  Write("src/a/notes.txt", "not a source");
  Write("src/a/b.dat.bak", Source511());
  const std::string out = Folder("out");
  std::vector<std::string> arguments = {"-r", "-d", out, Dir.Path("src")};
  arguments.insert(arguments.end(), row.Options.begin(), row.Options.end());

  const TProcessResult result = RunConvert(arguments);

  EXPECT_EQ(result.ExitStatus, row.ExitStatus);
  std::string expectedErrors;
  std::map<std::string, std::string> expectedTargets;
  for (const std::string& name : row.Reported) {
    const auto& [bytes, report] = sources.at(name);
    const std::string target = name.substr(0, name.rfind('.')) + ".txt";
    std::string told = report;
    if (const std::size_t at = told.find("{target}"); at != std::string::npos) {
      told.replace(at, 8, out + "/" + target);
    }
    expectedErrors += Message(Dir.Path("src/" + name), told);
    if (report.starts_with("Unknown file format")) continue;
    expectedTargets.emplace(target, AloneTarget(Dir.Path("src/" + name)));
  }
  EXPECT_EQ(result.Errors, expectedErrors);
  EXPECT_EQ(FilesUnder(out), expectedTargets);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SondrixConvertTreeCases,
    ::testing::Values(TTreeCase{"OneFileAtATime",
                                {"-j", "1"},
                                {"a/b/deep.dat", "a/b/unknown.dat", "a/upper.DAT", "top.dat",
                                 "wrong.dat", "z/last.dat"},
                                2},
                      TTreeCase{"TwoFilesAtOnce",
                                {"--jobs=2"},
                                {"a/b/deep.dat", "a/b/unknown.dat", "a/upper.DAT", "top.dat",
                                 "wrong.dat", "z/last.dat"},
                                2},
                      TTreeCase{"ExcludedFolderAndFile",
                                {"-j", "2", "--exclude=b", "--exclude=top.*"},
                                {"a/upper.DAT", "wrong.dat", "z/last.dat"},
                                1},
                      TTreeCase{
                          "IncludeReplacesTheDefault",
                          {"--include=*.dat", "--include=deep*"},
                          {"a/b/deep.dat", "a/b/unknown.dat", "top.dat", "wrong.dat", "z/last.dat"},
                          2}),
    [](const auto& test) { return std::string(test.param.Name); });

// The tree's targets take the extension of the format they are written in, and files side by
// side go through the NetCDF libraries one at a time (they are not safe from two threads).
TEST_F(SondrixConvertTree, NetCdfTargetsOfATreeEndInNcAndConvertSideBySide) {
  for (int i = 0; i < 4; ++i) {
    Write("src/a/x" + std::to_string(i) + ".dat", Source511());
    Write("src/y" + std::to_string(i) + ".dat", Source31());
  }
  const std::string out = Folder("out");

  const TProcessResult result =
      RunConvert({"-q", "-j", "4", "-r", "--to=netcdf", "-d", out, Dir.Path("src")});

  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  const std::map<std::string, std::string> targets = FilesUnder(out);
  EXPECT_EQ(targets.size(), 8u);
  for (int i = 0; i < 4; ++i) {
    for (const std::string& name :
         {"a/x" + std::to_string(i) + ".nc", "y" + std::to_string(i) + ".nc"}) {
      ASSERT_TRUE(targets.contains(name)) << name;
      EXPECT_EQ(targets.at(name).substr(0, 4), "\x89HDF") << name;
    }
  }
}

TEST_F(SondrixConvertTree, RootThatIsAFileGoesIntoTheTargetFolder) {
  const std::string single = Write("single.dat", Source511());
  Write("src/a/x.dat", Source511());
  const std::string out = Folder("out");

  const TProcessResult result = RunConvert({"-q", "-r", "-d", out, single, Dir.Path("src")});

  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  // A file given as a root keeps just its name, while a folder given as a root contributes only
  // the path below it: "a/x.txt", not "src/a/x.txt".
  EXPECT_EQ(FilesUnder(out), (std::map<std::string, std::string>{{"single.txt", Target511()},
                                                                 {"a/x.txt", Target511()}}));
}

// Targets that collide are refused before anything is written, also across two roots.
TEST_F(SondrixConvertTree, CollidingRelativePathsAreRefusedWhole) {
  Write("one/a/x.dat", Source511());
  Write("two/a/x.dat", Source511());
  Write("two/b/y.dat", Source511());
  Folder("out");

  // Relative operands and a set working directory keep the temporary path out of the message, so
  // it can be compared in full.
  const TProcessResult result =
      RunConvert({"-r", "-d", "out", "one", "two"}, {.WorkingDirectory = Dir.Root().string()});

  EXPECT_EQ(result.ExitStatus, 64);
  EXPECT_EQ(result.Errors,
            "sondrix-convert: 'one/a/x.dat' and 'two/a/x.dat' would both be converted into "
            "'out/a/x.txt'\nTry 'sondrix-convert --help' for more information.\n");
  // Even two/b/y.dat, which collides with nothing, must not have been converted.
  EXPECT_TRUE(fs::is_empty(Dir.Path("out")));
}

// Two target folders that are one folder, through a link made beforehand inside the target
// folder: the targets do not exist yet, and only the folders' identities tell.
TEST_F(SondrixConvertTree, TargetFoldersThatAreOneThroughALinkAreRefused) {
  Write("src/a/x.dat", Source511());
  Write("src/b/x.dat", Source511());
  Folder("out/b");
  fs::create_directory_symlink("b", Dir.Path("out/a"));

  const TProcessResult result =
      RunConvert({"-r", "-d", "out", "src"}, {.WorkingDirectory = Dir.Root().string()});

  EXPECT_EQ(result.ExitStatus, 64);
  EXPECT_EQ(result.Errors,
            "sondrix-convert: 'src/a/x.dat' and 'src/b/x.dat' would both be converted into "
            "'out/a/x.txt'\nTry 'sondrix-convert --help' for more information.\n");
  EXPECT_TRUE(fs::is_empty(Dir.Path("out/b")));
}

// The target folder may be the tree itself; a target that is one of the sources is refused.
TEST_F(SondrixConvertTree, TargetThatIsASourceIsRefused) {
  Write("src/x.dat", Source511());
  // With every name included, x.txt is a source whose own target is src/x.txt, the same path that
  // x.dat is converted into.
  Write("src/x.txt", "a source too, with --include=*");
  const std::map<std::string, std::string> before = FilesUnder(Dir.Path("src"));

  // The run passes -y as well, so the refusal holds even then.
  const TProcessResult result = RunConvert({"-y", "-r", "-d", "src", "--include=*", "src"},
                                           {.WorkingDirectory = Dir.Root().string()});

  EXPECT_EQ(result.ExitStatus, 64);
  // rfind with position 0 matches only at the start of the text, so this checks the first line and
  // leaves the hint after it open.
  EXPECT_EQ(result.Errors.rfind("sondrix-convert: 'src/x.dat' and 'src/x.txt' would both be "
                                "converted into 'src/x.txt'\n",
                                0),
            0U)
      << result.Errors;
  EXPECT_EQ(FilesUnder(Dir.Path("src")), before);
}

// A link that leads back up the tree: not followed by default; followed, each folder is
// entered once, so the walk ends.
TEST_F(SondrixConvertTree, LinkLoopEndsTheWalk) {
  Write("src/a/x.dat", Source511());
  // The link text is resolved from src/a, so "up" leads back to src itself.
  fs::create_directory_symlink("..", Dir.Path("src/a/up"));
  // A link to a file, beside the link to a folder, shows that following applies to both kinds.
  fs::create_symlink("x.dat", Dir.Path("src/a/link.dat"));
  const std::string out = Folder("out");

  const TProcessResult plain = RunConvert({"-q", "-r", "-d", out, Dir.Path("src")});
  EXPECT_EQ(plain.ExitStatus, 0);
  EXPECT_EQ(plain.Errors, "");
  EXPECT_EQ(FilesUnder(out), (std::map<std::string, std::string>{{"a/x.txt", Target511()}}));

  // Emptied so that the second comparison sees only what the second run wrote.
  fs::remove_all(out);
  fs::create_directory(out);
  const TProcessResult followed = RunConvert({"-q", "-r", "--follow", "-d", out, Dir.Path("src")});
  EXPECT_EQ(followed.ExitStatus, 0);
  // The report comes through in spite of -q, yet the status stays 0: a folder skipped this way is
  // no failure.
  EXPECT_EQ(followed.Errors, Message(Dir.Path("src/a/up"),
                                     "A folder already walked, reached again through a "
                                     "symbolic link; not entered again"));
  EXPECT_EQ(FilesUnder(out), (std::map<std::string, std::string>{{"a/link.txt", Target511()},
                                                                 {"a/x.txt", Target511()}}));
}

// ---------------------------------------------------------------------------------------------
// Files side by side report, log and exit as one file after the other would.

TEST_F(SondrixConvertTree, SideBySideReportsInTheOrderOfTheFiles) {
  const std::string out = Folder("out");
  // Large and small files mixed, so that later files end first.
  std::vector<std::string> sources = {
      Write("in/01.dat", Stations(300)),
      Write("in/02.dat", Source511()),
      Write("in/03.dat", WrongFormatSource511()),
      Dir.Path("in/04.dat"),  // missing
      Write("in/05.dat", Stations(200)),
      Write("in/06.dat", Lines({"hello"})),
      Write("in/07.dat", Source31()),
      Write("in/08.dat", Stations(3)),
  };
  // Only the number of jobs and the log's path differ between the runs. Both use the same target
  // folder, so messages and log lines that name paths can be compared as they are.
  const auto run = [&](const std::string& jobs, const std::string& log) {
    std::vector<std::string> arguments = {"-y", "-j", jobs, "--log", log, "-d", out};
    arguments.insert(arguments.end(), sources.begin(), sources.end());
    return RunConvert(arguments);
  };
  const TProcessResult inTurn = run("1", Dir.Path("turn.log"));
  // Read before the folder is removed, since the second run writes to the same paths.
  const std::map<std::string, std::string> targetsInTurn = FilesUnder(out);
  fs::remove_all(out);
  fs::create_directory(out);

  const TProcessResult sideBySide = run("2", Dir.Path("side.log"));

  EXPECT_EQ(inTurn.ExitStatus, 3);  // the missing file is the worst
  EXPECT_EQ(sideBySide.ExitStatus, 3);
  EXPECT_EQ(sideBySide.Errors, inTurn.Errors);
  // Dates and times differ from run to run, so only the texts after them are compared, in order.
  EXPECT_EQ(LogTexts(ReadFile(Dir.Path("side.log"))), LogTexts(ReadFile(Dir.Path("turn.log"))));
  EXPECT_EQ(FilesUnder(out), targetsInTurn);
  // Eight sources less the missing 04.dat and the unknown 06.dat; the wrong-format 03.dat still
  // counts as a target.
  EXPECT_EQ(FilesUnder(out).size(), 6U);  // no target for the missing and the unknown file
  // A plain comparison inside EXPECT_TRUE keeps a failure from printing the large texts in full.
  EXPECT_TRUE(FilesUnder(out).at("01.txt") == AloneTarget(sources[0]));
  EXPECT_TRUE(FilesUnder(out).at("05.txt") == AloneTarget(sources[4]));
}

// Ctrl-C stops every file under way; each is dropped or whole, none half-written. With one file
// at a time, the target of the file before may still be closing while the next one walks.
class SondrixConvertTreeInterrupt : public SondrixConvertTree,
                                    public ::testing::WithParamInterface<const char*> {};

TEST_P(SondrixConvertTreeInterrupt, LeavesNoUnfinishedTarget) {
  const std::string out = Folder("out");
  std::vector<std::string> arguments = {"-q", "-j", GetParam(), "-r", "-d", out, Dir.Path("src")};
  const std::string big = Stations(1500);
  for (const char* name : {"a.dat", "b.dat", "c.dat", "d.dat", "e.dat", "f.dat"})
    Write(std::string("src/") + name, big);
  const std::string expected = AloneTarget(Dir.Path("src/a.dat"));

  TConvertProcess process(arguments, {}, TTerminalUse::None);
  const std::string descriptors = "/proc/" + std::to_string(process.ProcessId()) + "/fd";
  const auto targetBegun = [&](const TProcessResult&) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(descriptors, error)) {
      if (fs::read_symlink(entry.path(), error).string().starts_with(out + "/")) return true;
    }
    return false;
  };
  ASSERT_TRUE(process.WaitFor(targetBegun)) << process.Finish().Errors;
  process.Signal(SIGINT);
  const TProcessResult result = process.Finish();

  EXPECT_EQ(result.ExitStatus, 130) << result.Errors;
  EXPECT_NE(result.Errors.find("interrupted by SIGINT"), std::string::npos) << result.Errors;
  // Nothing but whole targets, under their own names: no temporary file either.
  const std::map<std::string, std::string> targets = FilesUnder(out);
  EXPECT_LT(targets.size(), 6U);
  for (const auto& [name, bytes] : targets) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(name.size() == 5 && name.ends_with(".txt"));
    EXPECT_TRUE(bytes == expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, SondrixConvertTreeInterrupt, ::testing::Values("1", "2"),
                         [](const auto& test) { return std::string("j") + test.param; });

// ---------------------------------------------------------------------------------------------
// The summary: JSON on standard output for scripts, a line on a terminal.

// The members of a flat JSON object of numbers; none when the text is not one such object.
std::optional<std::map<std::string, double>> ParsedNumbers(const std::string& text) {
  // Every member but the last needs a comma after it, so an empty object or a trailing comma
  // fails, as does any text around the object except the one line end.
  static const std::regex Object(
      R"(^\{("[a-z_]+":-?[0-9]+(\.[0-9]+)?,)*"[a-z_]+":-?[0-9]+(\.[0-9]+)?\}\n$)");
  if (!std::regex_match(text, Object)) return std::nullopt;
  // The shape is already checked, so this only picks out names and numbers. The delimiter "re" is
  // needed because the pattern itself contains a parenthesis followed by a quote, which would end
  // a plain raw string.
  static const std::regex Member(R"re("([a-z_]+)":(-?[0-9.]+))re");
  std::map<std::string, double> members;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), Member);
       it != std::sregex_iterator(); ++it) {
    members[(*it)[1].str()] = std::stod((*it)[2].str());
  }
  return members;
}

TEST_F(SondrixConvertTree, JsonSummaryCountsEveryKind) {
  Write("src/a.dat", Source511());
  Write("src/b.dat", WrongFormatSource511());
  Write("src/c.dat", Lines({"hello"}));
  Write("src/d/e.dat", Source31());
  Folder("src/unreadable");
  // A folder that cannot be listed stands for the I/O failure; it adds to io_failure but not to
  // the four files.
  fs::permissions(Dir.Path("src/unreadable"), fs::perms::none);
  const std::string out = Folder("out");

  const TProcessResult result =
      RunConvert({"-q", "-r", "-j", "2", "--summary=json", "-d", out, Dir.Path("src")});
  // Restored before the first check that can end the test, so the folder is not left locked.
  fs::permissions(Dir.Path("src/unreadable"), fs::perms::owner_all);

  const std::optional<std::map<std::string, double>> summary = ParsedNumbers(result.Output);
  ASSERT_TRUE(summary) << result.Output;
  // Permissions do not stop the superuser, so then the folder counts as empty and the unknown file
  // sets the status, 2 instead of 3.
  const bool root = geteuid() == 0;  // reads any folder
  EXPECT_EQ(result.ExitStatus, root ? 2 : 3);
  const std::map<std::string, double> expected = {
      {"files", 4},
      {"converted", 2},
      {"wrong_format", 1},
      {"unknown_format", 1},
      {"io_failure", root ? 0 : 1},
      {"not_overwritten", 0},
      {"internal_error", 0},
      {"interrupted", 0},
      {"not_started", 0},
      {"jobs", 2},
      {"exit_status", root ? 2 : 3},
  };
  for (const auto& [name, value] : expected) {
    ASSERT_TRUE(summary->contains(name)) << name;
    EXPECT_EQ(summary->at(name), value) << name;
  }
  // Sources that were not converted count towards the bytes too: all four files are summed.
  const double bytes = static_cast<double>(Source511().size() + WrongFormatSource511().size() +
                                           Lines({"hello"}).size() + Source31().size());
  EXPECT_EQ(summary->at("bytes"), bytes);
  EXPECT_GE(summary->at("seconds"), 0);
}

TEST_F(SondrixConvertTree, TextSummaryOnlyOnATerminal) {
  Write("src/a.dat", Source511());
  Write("src/b.dat", WrongFormatSource511());
  const std::string out = Folder("out");

  const TProcessResult plain = RunConvert({"-y", "-q", "-r", "-d", out, Dir.Path("src")});
  EXPECT_EQ(plain.Errors, Message(Dir.Path("src/b.dat"),
                                  "Wrong file format. Line No 3. The stations before line 3 "
                                  "were kept in a complete file at " +
                                      out + "/b.txt."));

  const TProcessResult shown =
      RunConvertOnTerminal({"-y", "-q", "-r", "-d", out, Dir.Path("src")}, "");
  EXPECT_EQ(shown.ExitStatus, 1);
  static const std::regex Summary(
      R"(sondrix-convert: 2 files: 1 converted, 1 wrong format; 0\.0 MB in [0-9]+\.[0-9]{2} s \([0-9]+ jobs?\)\r\n$)");
  EXPECT_TRUE(std::regex_search(shown.Errors, Summary)) << shown.Errors;
}

}  // namespace
}  // namespace sondrix::test
