// The pieces of the command line that each system implements on its own (the folder walk, name
// patterns, the log file, signals, the locale), through what the shared code sees of them. These
// run on Linux and, under wine, on Windows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleSignals.h"
#include "ConsoleTerminal.h"
#include "FolderListing.h"
#include "Interrupt.h"
#include "LogFile.h"
#include "NamePattern.h"
#include "SourceTree.h"
#include "UserLocale.h"
#include "Utf8Path.h"
#include "sondrix/IoError.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace sondrix::cli {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, removed at the end.
class SystemPieces : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    Root = fs::temp_directory_path() / ("sondrix-pieces-" + std::to_string(seed()));
    fs::create_directories(Root);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
  }

  std::string PathOf(const std::string& relative) const {
    return Utf8String(Root) + "/" + relative;
  }

  void Write(const std::string& relative, const std::string& bytes) const {
    const fs::path path = Utf8Path(PathOf(relative));
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::string Read(const std::string& relative) const {
    std::ifstream in(Utf8Path(PathOf(relative)), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path Root;
};

struct TPatternCase {
  const char* Pattern;
  const char* Name;
  bool Matches;
};

// As fnmatch without flags in a UTF-8 locale, which the POSIX walk calls.
const TPatternCase PatternCases[] = {
    {"*.dat", "st.dat", true},
    {"*.dat", "st.DAT", false},
    {"*.dat", ".dat", true},
    {"*.dat", "st.dat.bak", false},
    {"*", "", true},
    {"", "", true},
    {"", "a", false},
    {"?", "a", true},
    {"?", "", false},
    {"?", "я", true},

    {"st?.dat", "st1.dat", true},
    {"*a*b", "xxaxxb", true},
    {"*a*b", "xxaxxbx", false},
    {"a*", "a/b", true},
    {"[abc]x", "bx", true},
    {"[abc]x", "dx", false},
    {"[a-c]", "b", true},
    {"[a-c]", "-", false},
    {"[!a-c]", "d", true},
    {"[!a-c]", "a", false},
    {"[^a]", "b", true},
    {"[]a]", "]", true},
    {"[a-]", "-", true},

    {"[я]", "я", true},
    {"\\*", "*", true},
    {"\\*", "a", false},
    {"[", "[", true},
    {"[ab", "[ab", true},
    {"*[0-9].dat", "st12.dat", true},
    {"*[0-9].dat", "st.dat", false},
    {"**", "x", true},
    {"a?c", "abc", true},
};

TEST(NamePattern, MatchesAsTheShellsWildcards) {
  // The converter adopts the user's locale before it walks; fnmatch reads UTF-8 in one alone.
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "");
  for (const TPatternCase& row : PatternCases) {
    EXPECT_EQ(WildcardMatches(row.Pattern, row.Name), row.Matches)
        << row.Pattern << " " << row.Name;
    // The system's own matching, which the walk uses, agrees.
    EXPECT_EQ(NameMatches(row.Pattern, row.Name), row.Matches) << row.Pattern << " " << row.Name;
  }
  std::setlocale(LC_CTYPE, previous.c_str());
}

TEST_F(SystemPieces, TreeIsWalkedInTheByteOrderOfTheNames) {
  // Names that differ in more than case, which Windows does not tell apart.
  for (const char* name : {"b.dat", "a.dat", "C.DAT", "skip.txt", "sub/c.dat", "sub/deep/d.dat",
                           "old/e.dat", "Ёж.dat"}) {
    Write(std::string("in/") + name, "x");
  }
  TTreeOptions tree;
  tree.Recursive = true;
  tree.Exclude = {"old"};
  tree.TargetFolder = "out";
  tree.TargetExtension = ".txt";
  tree.Roots = {PathOf("in"), PathOf("in/a.dat"), PathOf("missing")};
  const TSourceTree listed = ListSourceTree(tree);
  std::vector<std::string> sources;
  std::vector<std::string> targets;
  for (const TConversionJob& job : listed.Jobs) {
    sources.push_back(job.Source.substr(PathOf("").size()));
    targets.push_back(job.Target);
  }
  EXPECT_EQ(sources, (std::vector<std::string>{"in/C.DAT", "in/a.dat", "in/b.dat", "in/sub/c.dat",
                                               "in/sub/deep/d.dat", "in/Ёж.dat", "in/a.dat"}));
  EXPECT_EQ(targets,
            (std::vector<std::string>{"out/C.txt", "out/a.txt", "out/b.txt", "out/sub/c.txt",
                                      "out/sub/deep/d.txt", "out/Ёж.txt", "out/a.txt"}));
  ASSERT_EQ(listed.Problems.size(), 1U);
  EXPECT_EQ(listed.Problems[0].Path, PathOf("missing"));
  EXPECT_NE(listed.Problems[0].Status, 0);
}

TEST_F(SystemPieces, FolderIsListedOnceWhateverNameLeadsToIt) {
  Write("in/a.dat", "x");
  std::set<TFolderIdentity> entered;
  const TFolderListing first = ListFolder(PathOf("in"), true, false, entered);
  ASSERT_TRUE(first.Entries.has_value());
  ASSERT_EQ(first.Entries->size(), 1U);
  EXPECT_EQ((*first.Entries)[0].Name, "a.dat");
  EXPECT_EQ((*first.Entries)[0].Kind, TEntryKind::File);
  const TFolderListing again = ListFolder(PathOf("in/."), true, false, entered);
  EXPECT_TRUE(again.WalkedBefore);
  EXPECT_FALSE(again.Entries.has_value());
  const TFolderListing missing = ListFolder(PathOf("none"), true, false, entered);
  EXPECT_FALSE(missing.Entries.has_value());
  EXPECT_NE(missing.Error, 0);
}

TEST_F(SystemPieces, LogFileAppendsWholeLinesWithTheirOwnLineEnds) {
  Write("run.log", "earlier\n");
  {
    TLogFile log(PathOf("run.log"));
    log.AppendLine("first");
    log.AppendLine("second\rline");
  }
  // "\n" as written: no "\r\n" on Windows; a line break inside a line is shown, not kept.
  EXPECT_EQ(Read("run.log"), "earlier\nfirst\nsecond\\rline\n");
  TLogFile made(PathOf("новый.log"));
  made.AppendLine("x");
  EXPECT_EQ(Read("новый.log"), "x\n");
  EXPECT_THROW(TLogFile(PathOf("no/such/folder.log")), TIoError);
}

std::atomic<int> Delivered{0};

void Record(int signal) noexcept {
  Delivered.store(signal);
}

// The console's interrupt reaches the call with the number the exit status and messages give.
TEST(ConsoleSignals, InterruptReachesTheCallWithItsNumber) {
  Delivered.store(0);
  CatchConsoleSignals(Record);
#ifdef _WIN32
  if (GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) == 0) {
    ReleaseConsoleSignals();
    GTEST_SKIP() << "no console to send Ctrl-C to";
  }
  // The system calls the handler on a thread of its own.
  for (int i = 0; i < 1000 && Delivered.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
#else
  std::raise(SIGINT);
#endif
  ReleaseConsoleSignals();
  EXPECT_EQ(Delivered.load(), SIGINT);
  EXPECT_EQ(InterruptSignalName(SIGINT), "SIGINT");
}

TEST(ConsoleSignals, NamesAreThoseOfTheSystem) {
#ifdef _WIN32
  EXPECT_EQ(ConsoleSignalName(SIGBREAK), "SIGBREAK");
#else
  EXPECT_EQ(ConsoleSignalName(SIGTERM), "SIGTERM");
  EXPECT_EQ(ConsoleSignalName(SIGHUP), "SIGHUP");
#endif
  EXPECT_EQ(ConsoleSignalName(0), "");
  EXPECT_EQ(InterruptSignalName(99), "signal 99");
}

TEST(ConsoleTerminal, WithoutTerminalTheWidthIsEighty) {
  if (StandardErrorIsTerminal()) GTEST_SKIP() << "standard error is a terminal";
  EXPECT_EQ(TerminalColumns(), 80U);
}

// Sets or clears an environment variable for one test, as the shell would.
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

TEST(UserLocale, TheEnvironmentNamesTheLanguageBeforeTheSystem) {
  const char* const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    SetVariable(name, nullptr);
  }
  SetVariable("LANG", "ru_RU.UTF-8");
  EXPECT_EQ(UserMessageLanguage(), TLanguage::Russian);
  SetVariable("LC_MESSAGES", "en_GB.UTF-8");
  EXPECT_EQ(UserMessageLanguage(), TLanguage::English);
  SetVariable("LC_ALL", "ru_RU.UTF-8");
  EXPECT_EQ(UserMessageLanguage(), TLanguage::Russian);
  for (std::size_t i = 0; i < saved.size(); ++i)
    SetVariable(names[i], saved[i] ? saved[i]->c_str() : nullptr);
}

TEST(UserLocale, MomentTextHasDateAndTimeAndMarksMidnight) {
  std::tm when{};
  when.tm_year = 2004 - 1900;
  when.tm_mon = 4;
  when.tm_mday = 12;
  when.tm_wday = 3;
  when.tm_hour = 22;
  when.tm_min = 3;
  when.tm_sec = 27;
  const TMomentText evening = MomentTextOf(when);
  EXPECT_NE(evening.ShortDate.find("12"), std::string::npos) << evening.ShortDate;
  EXPECT_NE(evening.LongTime.find("03"), std::string::npos) << evening.LongTime;
  EXPECT_NE(evening.LongTime.find("27"), std::string::npos) << evening.LongTime;
  EXPECT_FALSE(evening.AtMidnight);
  when.tm_hour = 0;
  when.tm_min = 0;
  when.tm_sec = 0;
  EXPECT_TRUE(MomentTextOf(when).AtMidnight);
  EXPECT_FALSE(CurrentMomentText().ShortDate.empty());
}

}  // namespace
}  // namespace sondrix::cli
