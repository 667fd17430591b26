// End-to-end tests of where a run writes: only inside -d DIR, never through a planted link or
// into a pipe; what killed runs left is removed and nothing of the user's; --log is no source
// or target; a pipe's open ends at a signal; failures name their true cause.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ConvertProcess.h"
#include "SourceSamples.h"
#include "TestSupport.h"

namespace sondrix::test {
namespace {

using namespace samples;
namespace fs = std::filesystem;

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Sets the file's times two hours back, past any age a clean-up might wait for.
void Age(const std::string& path) {
  const std::array<timeval, 2> times{timeval{::time(nullptr) - 7200, 0},
                                     timeval{::time(nullptr) - 7200, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times.data()), 0) << path;
}

class TargetPlaces : public ::testing::Test {
 protected:
  TargetPlaces() {
    fs::create_directories(Dir.Path("out"));
    fs::create_directories(Dir.Path("elsewhere"));
    WriteFile(Dir.Path("elsewhere/theirs.txt"), "theirs");
  }
  std::string Source(std::string_view name) const {
    const std::string path = Dir.Path(name);
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, Source511());
    return path;
  }
  void ExpectElsewhereUntouched() const {
    EXPECT_EQ(Entries(Dir.Path("elsewhere")), std::set<std::string>{"theirs.txt"});
    EXPECT_EQ(ReadFile(Dir.Path("elsewhere/theirs.txt")), "theirs");
  }

  TTempDir Dir;
};

// ---------------------------------------------------------------------------------------------
// -d and -r write only inside DIR: each planted target is refused with its own message, and the
// batch goes on with the next file.

struct TPlantCase {
  const char* Name;
  std::function<void(const TTempDir& dir)> Plant;
  bool Tree;            // -r over src, else -d with src/a.dat and src/b.dat
  const char* Refused;  // below out/
  const char* Reason;
};

void PrintTo(const TPlantCase& row, std::ostream* out) {
  *out << row.Name;
}

class PlantedTargets : public TargetPlaces, public ::testing::WithParamInterface<TPlantCase> {};

TEST_P(PlantedTargets, AreRefusedTheBatchGoesOnAndNothingIsWrittenOutside) {
  const TPlantCase& row = GetParam();
  const std::string first = Source(row.Tree ? "src/sub/a.dat" : "src/a.dat");
  const std::string second = Source("src/b.dat");
  row.Plant(Dir);
  const std::string out = Dir.Path("out");
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "-y" : "no -y");
    std::vector<std::string> arguments = {"-q", "-d", out};
    if (yes) arguments.push_back("-y");
    if (row.Tree) {
      arguments.insert(arguments.begin(), "-r");
      arguments.push_back(Dir.Path("src"));
    } else {
      arguments.insert(arguments.end(), {first, second});
    }
    const TProcessResult result = RunConvert(arguments);
    EXPECT_EQ(result.ExitStatus, 3) << result.Errors;
    EXPECT_EQ(result.Errors,
              Message(first, out + "/" + row.Refused + row.Reason +
                                 (std::string(row.Reason).ends_with("inside ") ? out + "."
                                                                               : std::string(".")) +
                                 // A refused target says what is left at it; a folder of
                                 // one is refused before its file's run.
                                 (std::string(row.Refused).ends_with(".txt")
                                      ? " " + out + "/" + row.Refused + " was not changed."
                                      : std::string())));
    ExpectElsewhereUntouched();
    EXPECT_EQ(ReadFile(Dir.Path("out/b.txt")), Target511());
  }
}

constexpr const char* OnlyInside = " is a symbolic link; a batch writes only inside ";

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedTargets,
    ::testing::Values(
        TPlantCase{"DanglingLink",
                   [](const TTempDir& dir) {
                     fs::create_symlink(dir.Path("elsewhere/made.txt"), dir.Path("out/a.txt"));
                   },
                   false, "a.txt", OnlyInside},
        TPlantCase{"LinkToAFileNotOfTheBatch",
                   [](const TTempDir& dir) {
                     fs::create_symlink(dir.Path("elsewhere/theirs.txt"), dir.Path("out/a.txt"));
                   },
                   false, "a.txt", OnlyInside},
        TPlantCase{"Fifo",
                   [](const TTempDir& dir) {
                     ASSERT_EQ(::mkfifo(dir.Path("out/a.txt").c_str(), 0600), 0);
                   },
                   false, "a.txt", " is a pipe; a batch writes regular files only"},
        TPlantCase{"SubFolderLinkOfATree",
                   [](const TTempDir& dir) {
                     fs::create_directory_symlink(dir.Path("elsewhere"), dir.Path("out/sub"));
                   },
                   true, "sub", OnlyInside},
        TPlantCase{"DanglingLinkInATree",
                   [](const TTempDir& dir) {
                     fs::create_directories(dir.Path("out/sub"));
                     fs::create_symlink(dir.Path("elsewhere/made.txt"), dir.Path("out/sub/a.txt"));
                   },
                   true, "sub/a.txt", OnlyInside}),
    [](const ::testing::TestParamInfo<TPlantCase>& row) { return std::string(row.param.Name); });

// A single TARGET is the user's own: a link to a file is written through, a link to nothing is
// refused (nothing is made where it points).
TEST_F(TargetPlaces, SingleTargetMayBeALinkToAFileNeverToNothing) {
  const std::string source = Source("src/a.dat");
  fs::create_symlink(Dir.Path("elsewhere/theirs.txt"), Dir.Path("live.txt"));
  TProcessResult result = RunConvert({"-q", "-y", source, Dir.Path("live.txt")});
  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(ReadFile(Dir.Path("elsewhere/theirs.txt")), Target511());

  fs::create_symlink(Dir.Path("elsewhere/made.txt"), Dir.Path("dangling.txt"));
  result = RunConvert({"-y", source, Dir.Path("dangling.txt")});
  EXPECT_EQ(result.ExitStatus, 3);
  EXPECT_EQ(result.Errors,
            Message(source, Dir.Path("dangling.txt") +
                                " is a symbolic link to nothing; no file is made through it. " +
                                Dir.Path("dangling.txt") + " was not changed."));
  EXPECT_FALSE(fs::exists(Dir.Path("elsewhere/made.txt")));
}

// ---------------------------------------------------------------------------------------------
// Leftovers: only what the program made goes.

TEST_F(TargetPlaces, LookAlikesOfTemporaryNamesSurviveARunOfEitherFormat) {
  const std::string source = Source("src/survey.dat");
  const std::vector<std::string> lookAlikes = {".survey.nc.backup", ".survey.nc.ABC123",
                                               ".survey.txt.backup", ".survey.txt.zzzzzz"};
  for (const std::string& name : lookAlikes) {
    WriteFile(Dir.Path("out/" + name), "the user's own");
    Age(Dir.Path("out/" + name));
  }
  for (const std::string format : {"netcdf", "odv"}) {
    SCOPED_TRACE(format);
    for (int run = 0; run < 2; ++run) {
      const TProcessResult result =
          RunConvert({"-q", "-y", "--to=" + format, "-d", Dir.Path("out"), source});
      EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
    }
  }
  for (const std::string& name : lookAlikes)
    EXPECT_EQ(ReadFile(Dir.Path("out/" + name)), "the user's own") << name;
}

// What a killed run leaves (a sheet, its hidden link name over an existing target, a NetCDF
// file: all of the same marked name, unheld) is removed by the next run in that folder, of
// either format.
TEST_F(TargetPlaces, LeftoversOfKilledRunsAreRemovedByTheNextRun) {
  const std::string source = Source("src/survey.dat");
  const std::string hdf5 = std::string("\x89HDF\r\n\x1a\n", 8) + "half a file";
  const std::map<std::string, std::string> leftovers = {
      {".survey.txt.sondrix-Ab3dE6.part", Header511() + "\r\n" + "0042\t012"},
      {".survey.nc.sondrix-Zz9yX8.part", hdf5},
      {".other.txt.sondrix-000000.part", ""},
  };
  for (const std::string format : {"netcdf", "odv"}) {
    SCOPED_TRACE(format);
    for (const auto& [name, bytes] : leftovers)
      WriteFile(Dir.Path("out/" + name), bytes);
    WriteFile(Dir.Path("out/.survey.nc.sondrix-Kept00.part"), "the user's, under our name");
    const TProcessResult result =
        RunConvert({"-q", "-y", "--to=" + format, "-d", Dir.Path("out"), source});
    EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
    EXPECT_EQ(Entries(Dir.Path("out")),
              (std::set<std::string>{format == "netcdf" ? "survey.nc" : "survey.txt",
                                     ".survey.nc.sondrix-Kept00.part"}));
    fs::remove(Dir.Path("out/survey.nc"));
    fs::remove(Dir.Path("out/survey.txt"));
  }
}

// A hard-linked target is replaced whole, and its other name keeps the old content; with
// --in-place it is written where it stands, and both names see the new content.
TEST_F(TargetPlaces, HardLinkedTargetIsReplacedWholeUnlessInPlace) {
  const std::string source = Source("src/a.dat");
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "--in-place" : "replaced");
    const std::string target = Dir.Path("out/a.txt");
    WriteFile(target, "old");
    fs::create_hard_link(target, Dir.Path("snapshot.txt"));
    std::vector<std::string> arguments = {"-q", "-y", "-d", Dir.Path("out"), source};
    if (inPlace) arguments.insert(arguments.begin(), "--in-place");
    const TProcessResult result = RunConvert(arguments);
    EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
    EXPECT_EQ(ReadFile(target), Target511());
    EXPECT_EQ(ReadFile(Dir.Path("snapshot.txt")), inPlace ? Target511() : "old");
    EXPECT_EQ(fs::equivalent(target, Dir.Path("snapshot.txt")), inPlace);
    fs::remove(target);
    fs::remove(Dir.Path("snapshot.txt"));
  }
}

// ---------------------------------------------------------------------------------------------
// --log is never a source or a target of the run: refused before anything is written.

TEST_F(TargetPlaces, LogNamingASourceOrATargetIsAUsageErrorAndNothingIsWritten) {
  const std::string a = Source("src/a.dat");
  const std::string b = Source("src/b.dat");
  fs::create_hard_link(b, Dir.Path("b-again.dat"));
  WriteFile(Dir.Path("out/b.txt"), "old target");
  const struct {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Log;
    std::string Names;  // what the message says it names
  } cases[] = {
      {"a source of -d", {"-d", Dir.Path("out"), a, b}, b, "the source '" + b + "'"},
      {"a source by its second name",
       {"-d", Dir.Path("out"), a, b},
       Dir.Path("b-again.dat"),
       "the source '" + b + "'"},
      {"a target of -d",
       {"-d", Dir.Path("out"), a, b},
       Dir.Path("out/b.txt"),
       "the target '" + Dir.Path("out/b.txt") + "'"},
      {"a new target of -d",
       {"-d", Dir.Path("out"), a, b},
       Dir.Path("out/a.txt"),
       "the target '" + Dir.Path("out/a.txt") + "'"},
      {"a source of -r",
       {"-r", "-d", Dir.Path("out"), Dir.Path("src")},
       a,
       "the source '" + a + "'"},
      {"the single target",
       {a, Dir.Path("single.txt")},
       Dir.Path("single.txt"),
       "the target '" + Dir.Path("single.txt") + "'"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    std::vector<std::string> arguments = {"-y", "-j", "1", "--log=" + row.Log};
    arguments.insert(arguments.end(), row.Arguments.begin(), row.Arguments.end());
    const TProcessResult result = RunConvert(arguments);
    EXPECT_EQ(result.ExitStatus, 64);
    EXPECT_EQ(result.Errors, "sondrix-convert: --log '" + row.Log + "' names " + row.Names +
                                 "\nTry 'sondrix-convert --help' for more information.\n");
    EXPECT_EQ(ReadFile(a), Source511());
    EXPECT_EQ(ReadFile(b), Source511());
    EXPECT_EQ(Entries(Dir.Path("out")), std::set<std::string>{"b.txt"});
    EXPECT_EQ(ReadFile(Dir.Path("out/b.txt")), "old target");
    EXPECT_FALSE(fs::exists(Dir.Path("single.txt")));
  }
}

// ---------------------------------------------------------------------------------------------
// Every run can be stopped, and failures name their cause.

// The number of openat(2) for the machine that `pid` runs on: under an emulator the process is the
// emulator's, and the kernel shows the host's call, not the emulated program's.
long OpenAtNumber(pid_t pid) {
  const std::string exe = ReadFile("/proc/" + std::to_string(pid) + "/exe");
  // e_machine, little-endian, of the ELF header.
  const unsigned machine = exe.size() > 19
                               ? static_cast<unsigned>(static_cast<unsigned char>(exe[18])) |
                                     static_cast<unsigned>(static_cast<unsigned char>(exe[19])) << 8
                               : 0U;
  constexpr unsigned X86_64 = 62, AArch64 = 183;
  if (machine == X86_64) return 257;
  if (machine == AArch64) return 56;
  return SYS_openat;
}

// Whether the process waits in the system call `number`.
bool WaitsInSystemCall(pid_t pid, long number) {
  const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/syscall");
  return text.starts_with(std::to_string(number) + " ");
}

TEST_F(TargetPlaces, SignalEndsTheWaitForAPipesReader) {
  const std::string source = Source("src/a.dat");
  const std::string fifo = Dir.Path("fifo.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TConvertProcess process({"-y", source, fifo}, {}, TTerminalUse::None);
  // Until it waits in the pipe's open: the signal guard is up by then.
  const long openat = OpenAtNumber(process.ProcessId());
  bool waiting = false;
  for (int poll = 0; poll < 6000 && !waiting; ++poll) {
    waiting = WaitsInSystemCall(process.ProcessId(), openat);
    if (!waiting) ::usleep(10000);
  }
  ASSERT_TRUE(waiting) << "never opened the pipe";
  process.Signal(SIGTERM);
  const TProcessResult result = process.Finish();
  EXPECT_EQ(result.ExitStatus, 128 + SIGTERM);
  EXPECT_EQ(result.Errors, Message(source, "interrupted by SIGTERM"));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(TargetPlaces, TooFewDescriptorsSayTooManyOpenFiles) {
  const std::string source = Source("src/a.dat");
  for (const std::string target : {"t.txt", "t.nc"}) {
    SCOPED_TRACE(target);
    bool failed = false;
    bool foreign = false;
    // The descriptors a run needs differ by format and build; below some limit each fails, and
    // every failure names the cause.
    for (int limit = 3; limit <= 32; ++limit) {
      TProcessOptions options;
      options.Wrapper = {"/bin/sh", "-c", "ulimit -n " + std::to_string(limit) + " && exec \"$@\"",
                         "sh"};
      const TProcessResult result = RunConvert({"-q", "-y", source, Dir.Path(target)}, options);
      if (result.ExitStatus == 0) continue;
      // Too few for the program to start at all: the loader or a sanitizer's runtime speaks.
      if (!result.Errors.starts_with("sondrix-convert: ") ||
          result.Errors.find("runtime error") != std::string::npos) {
        foreign = true;
        continue;
      }
      failed = true;
      EXPECT_EQ(result.ExitStatus, 3) << limit << ": " << result.Errors;
      EXPECT_NE(result.Errors.find("Too many open files."), std::string::npos)
          << limit << ": " << result.Errors;
      EXPECT_EQ(result.Errors.find("access is denied"), std::string::npos) << result.Errors;
    }
    // A sanitizer's runtime needs descriptors of its own, and fails before the program does.
    if (!failed && foreign) GTEST_SKIP() << "the runtime fails before the program";
    EXPECT_TRUE(failed) << "no limit was too low";
  }
}

TEST_F(TargetPlaces, TargetLockedByAnotherRunSaysSo) {
  const std::string source = Source("src/a.dat");
  const std::string target = Dir.Path("t.txt");
  WriteFile(target, "old");
  const int held = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
  const TProcessResult result = RunConvert({"-y", source, target});
  ::close(held);
  EXPECT_EQ(result.ExitStatus, 3);
  EXPECT_EQ(result.Errors, Message(source, "Lock violation. The target " + target +
                                               " cannot be written: it is being written by "
                                               "another conversion. " +
                                               target + " was not changed."));
  EXPECT_EQ(ReadFile(target), "old");
}

// A tree's folder that cannot be made is named, with the cause.
TEST_F(TargetPlaces, TreeFolderThatCannotBeMadeIsNamedWithItsCause) {
  const std::string source = Source("src/sub/a.dat");
  Source("src/b.dat");
  WriteFile(Dir.Path("out/sub"), "a file in the way");
  const TProcessResult result = RunConvert({"-q", "-r", "-d", Dir.Path("out"), Dir.Path("src")});
  EXPECT_EQ(result.ExitStatus, 3);
  EXPECT_EQ(result.Errors, Message(source, "The folder " + Dir.Path("out/sub") +
                                               " cannot be made: a file of that name is in "
                                               "the way."));
  EXPECT_EQ(ReadFile(Dir.Path("out/b.txt")), Target511());
}

// Root writes into any folder but not into a read-only file system: DIR is one, mounted in the
// run's own mount namespace; without the privilege to make one, a folder without write
// permission serves a user who is not root.
TEST_F(TargetPlaces, TreeIntoAReadOnlyFolderNamesTheFolderAndTheCause) {
  const std::string source = Source("src/sub/a.dat");
  const std::string top = Source("src/top.dat");
  const std::string out = Dir.Path("out");
  TProcessOptions options;
  std::string cause = "access is denied";
  std::string folderCause = "its folder is read-only";
  if (::geteuid() == 0) {
    const std::string mount = "mount -t tmpfs -o ro none '" + out + "'";
    if (std::system(("unshare --mount sh -c \"" + mount + "\" 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "no read-only file system to be had";
    }
    options.Wrapper = {"unshare", "--mount", "sh", "-c", mount + " && exec \"$@\"", "sh"};
    cause = "the file system is read-only";
    folderCause = "its folder is on a read-only file system";
  } else {
    ASSERT_EQ(::chmod(out.c_str(), 0555), 0);
  }
  const TProcessResult result = RunConvert({"-q", "-r", "-d", out, Dir.Path("src")}, options);
  ::chmod(out.c_str(), 0755);
  EXPECT_EQ(result.ExitStatus, 3);
  EXPECT_EQ(
      result.Errors,
      Message(source, "The folder " + Dir.Path("out/sub") + " cannot be made: " + cause + ".") +
          Message(top, "File access denied. The target " + Dir.Path("out/top.txt") +
                           " cannot be written: " + folderCause + ". No file is left at " +
                           Dir.Path("out/top.txt") + "."));
  EXPECT_FALSE(fs::exists(Dir.Path("out/sub")));
}

}  // namespace
}  // namespace sondrix::test
