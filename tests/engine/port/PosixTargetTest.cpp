// The target is replaced whole or not at all: written beside, renamed at the end, in place where a
// rename cannot serve; a killed run leaves the old target.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GeneratedSource.h"
#include "TestSupport.h"
#include "formats/odv/OdvSheetWriter.h"
#include "port/BatchFolder.h"
#include "port/PosixFileSystem.h"
#include "run/TargetFile.h"
#include "run/WorkerThread.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/IoError.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix {
namespace {

namespace fs = std::filesystem;
using test::GeneratedSource;
using test::ReadFile;
using test::TRecordingHost;
using test::TTempDir;
using test::WriteFile;

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// A temporary file of the program: ".NAME.sondrix-", six letters or digits, ".part".
bool IsHiddenTemporaryOf(const std::string& entry, const std::string& name) {
  const std::string prefix = "." + name + ".sondrix-";
  return entry.size() == prefix.size() + 6 + 5 && entry.starts_with(prefix) &&
         entry.ends_with(".part");
}

// Sets the file's times back by `seconds`.
void Age(const std::string& path, std::time_t seconds = 7200) {
  const std::array<timespec, 2> times{timespec{::time(nullptr) - seconds, 0},
                                      timespec{::time(nullptr) - seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times.data(), 0), 0) << path;
}

// Takes a write lock as a run under way holds one on its temporary file.
int HoldLocked(const std::string& path) {
  const int held = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_GE(held, 0) << path;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  EXPECT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
  return held;
}

enum class TNaming { Unnamed, Hidden };

std::string NamingName(const ::testing::TestParamInfo<TNaming>& info) {
  return info.param == TNaming::Unnamed ? "Unnamed" : "Hidden";
}

class TargetFile : public ::testing::TestWithParam<TNaming> {
 protected:
  TargetFile() : Files(GetParam() == TNaming::Unnamed) {}

  // Writes `bytes` through a writer and commits (or discards) it.
  void Put(const std::string& path, std::string_view bytes, bool commit = true) {
    TOdvSheetWriter writer(Files, 16);
    writer.Open(path);
    writer.WriteHeader(bytes);
    if (commit) {
      writer.Close(true);
    } else {
      writer.Discard();
    }
  }

  TTempDir Dir;
  TPosixFileSystem Files;
};

TEST_P(TargetFile, NewTargetAppearsOnlyAtCommitWithTheUmasksMode) {
  const std::string path = Dir.Path("st.txt");
  {
    TOdvSheetWriter writer(Files, 16);
    writer.Open(path);
    writer.WriteHeader("a long header that fills several blocks");
    writer.Settle();
    EXPECT_FALSE(fs::exists(path)) << "no target before the commit";
    writer.Close();
  }
  EXPECT_EQ(ReadFile(path), "a long header that fills several blocks\r\n");
  EXPECT_EQ(ModeOf(path), 0666 & ~CurrentUmask());
  EXPECT_EQ(Entries(Dir.Root().string()), std::set<std::string>{"st.txt"});
}

TEST_P(TargetFile, DiscardAndDestructionLeaveAnExistingTargetAsItWas) {
  const std::string path = Dir.Path("st.txt");
  WriteFile(path, "old");
  Put(path, "new", false);
  EXPECT_EQ(ReadFile(path), "old");
  {
    TOdvSheetWriter writer(Files, 16);
    writer.Open(path);
    writer.WriteHeader("a header longer than a block");
  }  // never closed
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(Entries(Dir.Root().string()), std::set<std::string>{"st.txt"});

  Put(Dir.Path("new.txt"), "new", false);
  EXPECT_EQ(Entries(Dir.Root().string()), std::set<std::string>{"st.txt"});
}

// Each kind of target: how it must look after a commit and after a discard.
struct TTargetKind {
  const char* Name;
  // Makes the target in `dir` and returns the path the run is given.
  std::function<std::string(const TTempDir& dir)> Make;
  // Checks the folder after a commit of "new\r\n" (or after a discard: `committed` false).
  std::function<void(const TTempDir& dir, bool committed)> Check;
};

const std::vector<TTargetKind>& TargetKinds() {
  static const std::vector<TTargetKind> kinds = {
      {"RegularExistingKeepsItsMode",
       [](const TTempDir& dir) {
         WriteFile(dir.Path("t.txt"), "old");
         ::chmod(dir.Path("t.txt").c_str(), 0600);
         return dir.Path("t.txt");
       },
       [](const TTempDir& dir, bool committed) {
         EXPECT_EQ(ReadFile(dir.Path("t.txt")), committed ? "new\r\n" : "old");
         EXPECT_EQ(ModeOf(dir.Path("t.txt")), 0600u);
         EXPECT_EQ(Entries(dir.Root().string()), std::set<std::string>{"t.txt"});
       }},
      {"SymbolicLinkStaysAndItsFileIsReplaced",
       [](const TTempDir& dir) {
         fs::create_directory(dir.Path("real"));
         WriteFile(dir.Path("real/t.txt"), "old");
         ::chmod(dir.Path("real/t.txt").c_str(), 0640);
         fs::create_symlink("real/t.txt", dir.Path("link.txt"));
         return dir.Path("link.txt");
       },
       [](const TTempDir& dir, bool committed) {
         EXPECT_TRUE(fs::is_symlink(dir.Path("link.txt")));
         EXPECT_EQ(fs::read_symlink(dir.Path("link.txt")), "real/t.txt");
         EXPECT_EQ(ReadFile(dir.Path("real/t.txt")), committed ? "new\r\n" : "old");
         EXPECT_EQ(ModeOf(dir.Path("real/t.txt")), 0640u);
         EXPECT_EQ(Entries(dir.Path("real")), std::set<std::string>{"t.txt"});
       }},
      {"HardLinkedFileIsReplacedWholeAndItsOtherNameKeepsTheOld",
       [](const TTempDir& dir) {
         WriteFile(dir.Path("t.txt"), "old");
         ::chmod(dir.Path("t.txt").c_str(), 0640);
         fs::create_hard_link(dir.Path("t.txt"), dir.Path("other.txt"));
         return dir.Path("t.txt");
       },
       [](const TTempDir& dir, bool committed) {
         EXPECT_EQ(ReadFile(dir.Path("t.txt")), committed ? "new\r\n" : "old");
         EXPECT_EQ(ModeOf(dir.Path("t.txt")), 0640u);
         EXPECT_EQ(ReadFile(dir.Path("other.txt")), "old");
         EXPECT_EQ(fs::equivalent(dir.Path("t.txt"), dir.Path("other.txt")), !committed);
         EXPECT_EQ(Entries(dir.Root().string()), (std::set<std::string>{"t.txt", "other.txt"}));
       }},
      {"DevNull", [](const TTempDir&) { return std::string("/dev/null"); },
       [](const TTempDir&, bool) { EXPECT_TRUE(fs::is_character_file("/dev/null")); }},
  };
  return kinds;
}

TEST_P(TargetFile, EachKindOfTargetAfterCommitAndDiscard) {
  for (const TTargetKind& kind : TargetKinds()) {
    for (const bool commit : {true, false}) {
      SCOPED_TRACE(std::string(kind.Name) + (commit ? " committed" : " discarded"));
      TTempDir dir;
      const std::string path = kind.Make(dir);
      Put(path, "new", commit);
      kind.Check(dir, commit);
    }
  }
}

// A device is every process's: two runs into /dev/null at once both write it (a lock on it made
// the second one fail, as when tests ran side by side).
TEST_P(TargetFile, TwoWritersOfADeviceAtOnceBothWriteIt) {
  TOdvSheetWriter first(Files, 16);
  first.Open("/dev/null");
  TOdvSheetWriter second(Files, 16);
  EXPECT_NO_THROW(second.Open("/dev/null"));
  second.WriteHeader("new");
  EXPECT_NO_THROW(second.Close(false));
  first.WriteHeader("new");
  EXPECT_NO_THROW(first.Close(false));
}

TEST_P(TargetFile, FifoIsWrittenInPlace) {
  const std::string path = Dir.Path("pipe");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::string read;
  std::thread reader([&] { read = ReadFile(path); });
  Put(path, "new");
  reader.join();
  EXPECT_EQ(read, "new\r\n");
  EXPECT_TRUE(fs::is_fifo(path));
}

// /dev/stdout into a pipe ends at a link of /proc/self/fd that names no path ("pipe:[42]"), yet
// opens: it was taken for a missing file.
TEST_P(TargetFile, PipeReachedThroughProcSelfFdIsWrittenInPlace) {
  std::array<int, 2> ends{};
  ASSERT_EQ(::pipe(ends.data()), 0);
  Put("/proc/self/fd/" + std::to_string(ends[1]), "new");
  ::close(ends[1]);
  std::array<char, 16> bytes{};
  const ssize_t got = ::read(ends[0], bytes.data(), bytes.size());
  ::close(ends[0]);
  EXPECT_EQ(std::string(bytes.data(), got > 0 ? static_cast<std::size_t>(got) : 0), "new\r\n");
}

TEST_P(TargetFile, FolderWithoutWritePermissionFailsAndTouchesNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder: no permission to lack";
  const std::string folder = Dir.Path("locked");
  fs::create_directory(folder);
  WriteFile(folder + "/t.txt", "old");
  ::chmod((folder + "/t.txt").c_str(), 0666);
  ::chmod(folder.c_str(), 0555);
  TOdvSheetWriter writer(Files);
  try {
    writer.Open(folder + "/t.txt");
    FAIL() << "a folder without write permission takes no new file";
  } catch (const TIoError& failure) {
    EXPECT_EQ(failure.Code, io_code::AccessDenied);
    EXPECT_STREQ(failure.what(), "File access denied");
  }
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(ReadFile(folder + "/t.txt"), "old");
  EXPECT_EQ(Entries(folder), std::set<std::string>{"t.txt"});
}

// The source holds its shared lock under every spelling of its name.
TEST_P(TargetFile, SourceUnderAnyNameIsRefusedWithTheSharingViolation) {
  const std::string source = Dir.Path("st.dat");
  WriteFile(source, "source bytes");
  fs::create_symlink(source, Dir.Path("link.dat"));
  fs::create_hard_link(source, Dir.Path("hard.dat"));
  const int fd = Files.OpenForReading(source);
  const std::string relative =
      "./" + fs::relative(source, fs::current_path()).string();  // through "./"
  for (const std::string& spelling :
       {source, relative, Dir.Path("link.dat"), Dir.Path("hard.dat")}) {
    SCOPED_TRACE(spelling);
    TOdvSheetWriter writer(Files);
    try {
      writer.Open(spelling);
      FAIL() << "the source must not become the target";
    } catch (const TIoError& failure) {
      EXPECT_EQ(failure.Code, 32);
      EXPECT_STREQ(failure.what(), "I/O error 32");
    }
  }
  Files.Close(fd);
  EXPECT_EQ(ReadFile(source), "source bytes");
  EXPECT_EQ(Entries(Dir.Root().string()),
            (std::set<std::string>{"st.dat", "link.dat", "hard.dat"}));
}

// Names like a temporary file's, of any age and unheld, are the user's: only the program's own
// mark makes a file a leftover.
TEST_P(TargetFile, FilesThatOnlyLookLikeTemporariesAreKept) {
  const std::string path = Dir.Path("st.txt");
  const std::vector<std::string> lookAlikes = {".st.txt.AAAAAA",
                                               ".st.txt.backup",
                                               ".st.txt.q1w2e3",
                                               ".st.txt.sondrix-AAAAAA",
                                               ".st.txt.sondrix-AAAAA.part",
                                               "st.txt.sondrix-AAAAAA.part"};
  for (const std::string& name : lookAlikes) {
    WriteFile(Dir.Path(name), "Cruise\tStation\tType\t, the user's own");
    Age(Dir.Path(name));
  }
  for (int run = 0; run < 2; ++run)
    Put(path, "new");
  EXPECT_EQ(ReadFile(path), "new\r\n");
  std::set<std::string> expected(lookAlikes.begin(), lookAlikes.end());
  expected.insert("st.txt");
  EXPECT_EQ(Entries(Dir.Root().string()), expected);
  EXPECT_EQ(ReadFile(Dir.Path(".st.txt.backup")), "Cruise\tStation\tType\t, the user's own");
}

// A run first removes what killed runs left in its target's folder, either way of naming its
// own file (a kill between the link of an unnamed file and its rename leaves a named one too):
// files of the program's own name, held by no run, of one name, holding what the program
// writes (nothing yet, a sheet, an HDF5 file). Nothing else goes, whatever its age.
TEST_P(TargetFile, RunRemovesWhatKilledRunsLeftAndNothingElse) {
  TTempDir& dir = Dir;
  TPosixFileSystem& files = Files;
  const std::string sheet = "Cruise\tStation\tType\tmon/day/yr\r\n0042\t";
  const std::string hdf5 = std::string("\x89HDF\r\n\x1a\n", 8) + "rest of the file";
  const struct {
    const char* Name;
    std::string Content;
    bool Removed;
  } cases[] = {
      {".st.txt.sondrix-AAAAAA.part", sheet, true},              // a sheet of a killed run
      {".st.txt.sondrix-BBBBBB.part", hdf5, true},               // a NetCDF file of one
      {".st.txt.sondrix-CCCCCC.part", "", true},                 // killed before its first block
      {".st.txt.sondrix-DDDDDD.part", "a user's notes", false},  // not what the program writes
      {".st.txt.sondrix-EEEEEE.part", sheet, false},             // held by a run under way
      {".st.txt.sondrix-FFFFFF.part", sheet, false},             // has a second name
      {".st.txt.sondrix-GG-GGG.part", sheet, false},             // not six letters or digits
      {".st.txt.sondrix-HHHHHHH.part", sheet, false},            // seven
      {".other.sondrix-IIIIII.part", sheet, true},  // another target's, as much a leftover
      {".st.txt.JJJJJJ", sheet, false},             // without the mark
  };
  for (const auto& leftover : cases)
    WriteFile(dir.Path(leftover.Name), leftover.Content);
  fs::create_hard_link(dir.Path(".st.txt.sondrix-FFFFFF.part"), dir.Path("second-name"));
  const int held = HoldLocked(dir.Path(".st.txt.sondrix-EEEEEE.part"));

  TOdvSheetWriter writer(files, 16);
  writer.Open(dir.Path("st.txt"));
  writer.WriteHeader("new");
  writer.Close(false);
  ::close(held);

  EXPECT_EQ(ReadFile(dir.Path("st.txt")), "new\r\n");
  std::set<std::string> expected = {"st.txt", "second-name"};
  for (const auto& leftover : cases) {
    if (!leftover.Removed) expected.insert(leftover.Name);
  }
  EXPECT_EQ(Entries(dir.Root().string()), expected);
}

TEST_P(TargetFile, LongestFileNameStillGetsATemporaryBesideIt) {
  const std::string path = Dir.Path(std::string(255, 'n'));
  Put(path, "new");
  EXPECT_EQ(ReadFile(path), "new\r\n");
  EXPECT_EQ(Entries(Dir.Root().string()).size(), 1u);
}

TEST_P(TargetFile, MissingFolderIsAnInvalidFilename) {
  TOdvSheetWriter writer(Files);
  try {
    writer.Open(Dir.Path("none/st.txt"));
    FAIL();
  } catch (const TIoError& failure) {
    EXPECT_EQ(failure.Code, io_code::PathNotFound);
  }
  EXPECT_TRUE(Entries(Dir.Root().string()).empty());
}

// The user's own target may be a link to a file (the kinds above), never a link to nothing:
// the file at its end would be made wherever the link points.
TEST_P(TargetFile, LinkToNothingIsRefusedAndNothingIsMadeAtItsEnd) {
  fs::create_directory(Dir.Path("elsewhere"));
  fs::create_symlink(Dir.Path("elsewhere/x.txt"), Dir.Path("st.txt"));
  fs::create_symlink("st.txt", Dir.Path("chain.txt"));
  for (const std::string name : {"st.txt", "chain.txt"}) {
    SCOPED_TRACE(name);
    try {
      Put(Dir.Path(name), "new");
      FAIL() << "written through a dangling link";
    } catch (const TIoError& failure) {
      EXPECT_EQ(failure.Code, io_code::TargetRefused);
      EXPECT_EQ(std::string(failure.what()),
                Dir.Path(name) + " is a symbolic link to nothing; no file is made through it");
    }
  }
  EXPECT_TRUE(Entries(Dir.Path("elsewhere")).empty());
  EXPECT_TRUE(fs::is_symlink(Dir.Path("st.txt")));
}

// A target written in place by another run holds its write lock: named as what it is, not as
// the source.
TEST_P(TargetFile, TargetBeingWrittenByAnotherRunIsALockViolation) {
  const std::string path = Dir.Path("st.txt");
  WriteFile(path, "old");
  const int held = HoldLocked(path);
  try {
    Put(path, "new");
    ADD_FAILURE() << "written beside another run";
  } catch (const TIoError& failure) {
    EXPECT_EQ(failure.Code, io_code::LockViolation);
    EXPECT_STREQ(failure.what(), "Lock violation");
  }
  ::close(held);
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(Entries(Dir.Root().string()), std::set<std::string>{"st.txt"});
}

INSTANTIATE_TEST_SUITE_P(Naming, TargetFile, ::testing::Values(TNaming::Unnamed, TNaming::Hidden),
                         NamingName);

// A whole run: an unrecognised source leaves no target, and an existing one as it was.
TEST(TargetFileRun, UnknownFormatLeavesNoTargetAndAnOldOneAsItWas) {
  TTempDir dir;
  WriteFile(dir.Path("st.dat"), "no station here\r\n");
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "existing target" : "no target");
    if (existed) WriteFile(dir.Path("st.txt"), "old");
    TRecordingHost host;
    TConversionRun run;
    EXPECT_EQ(run.Run(dir.Path("st.dat"), dir.Path("st.txt"), Layout511Index, host).Kind,
              TRunOutcomeKind::UnknownFormat);
    if (existed) {
      EXPECT_EQ(ReadFile(dir.Path("st.txt")), "old");
    } else {
      EXPECT_FALSE(fs::exists(dir.Path("st.txt")));
    }
    EXPECT_EQ(Entries(dir.Root().string()).size(), existed ? 2u : 1u);
  }
}

// Kills a conversion at a table of moments: the target is then the old one byte for byte, or
// absent, and the folder holds nothing new but, the hidden way, one temporary file. A run to the
// end then gives the whole target.
class KilledRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Sources = std::make_unique<TTempDir>();
    WriteFile(Sources->Path("big.dat"), GeneratedSource(std::size_t{12} << 20));
    // The reference: the same source converted in this process.
    TRecordingHost host;
    TConversionRun run;
    ASSERT_EQ(
        run.Run(Sources->Path("big.dat"), Sources->Path("expected.txt"), Layout511Index, host).Kind,
        TRunOutcomeKind::Converted);
    Expected = ReadFile(Sources->Path("expected.txt"));
  }
  static void TearDownTestSuite() {
    Sources.reset();
    Expected.clear();
  }

  // Runs the helper to the moment and kills it there; false when it never got there.
  static bool RunAndKillAt(const std::string& target, const std::string& moment,
                           const std::string& naming, int* exitStatus = nullptr) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    const std::string source = Sources->Path("big.dat");
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(pipeFds[1], STDOUT_FILENO);
      ::execl(SONDRIX_KILLABLE_RUN_PATH, "killable_run", source.c_str(), target.c_str(),
              moment.c_str(), naming.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    char paused = 0;
    const bool reached = ::read(pipeFds[0], &paused, 1) == 1 && paused == 'P';
    ::close(pipeFds[0]);
    if (reached) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (exitStatus != nullptr) *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return reached || moment == "none";
  }

  static std::unique_ptr<TTempDir> Sources;
  static std::string Expected;
};

std::unique_ptr<TTempDir> KilledRun::Sources;
std::string KilledRun::Expected;

// A kill leaves the old target or none, and at most the one temporary file of the hidden way,
// which the next run removes: no run's leftover outlives the run after it.
TEST_F(KilledRun, KilledAtAnyMomentLeavesTheOldTargetOrNone) {
  // 12 MiB of source make some 40 blocks of 512 KiB.
  ASSERT_GT(Expected.size(), std::size_t{20} * TOdvSheetWriter::DefaultBlockSize);
  for (const std::string naming : {"unnamed", "hidden"}) {
    for (const bool existed : {true, false}) {
      TTempDir dir;
      const std::string target = dir.Path("big.txt");
      const std::string old = "old target, kept byte for byte\r\n";
      if (existed) WriteFile(target, old);
      for (const std::string moment : {"count", "write:1", "write:2", "write:20", "commit"}) {
        SCOPED_TRACE(naming + (existed ? ", existing target, " : ", no target, ") + moment);
        ASSERT_TRUE(RunAndKillAt(target, moment, naming)) << "the run never got there";
        if (existed) {
          EXPECT_EQ(ReadFile(target), old);
        } else {
          EXPECT_FALSE(fs::exists(target));
        }
        std::set<std::string> entries = Entries(dir.Root().string());
        entries.erase("big.txt");
        if (naming == "unnamed") {
          EXPECT_TRUE(entries.empty()) << *entries.begin();
        } else {
          ASSERT_EQ(entries.size(), 1u) << "one temporary file, the last kill's";
          EXPECT_TRUE(IsHiddenTemporaryOf(*entries.begin(), "big.txt")) << *entries.begin();
        }
      }
      int status = -1;
      ASSERT_TRUE(RunAndKillAt(target, "none", naming, &status));
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(ReadFile(target) == Expected) << "not EXPECT_EQ: megabytes in a failure";
      EXPECT_EQ(Entries(dir.Root().string()), std::set<std::string>{"big.txt"});
    }
  }
}

// A target of two names killed mid-run: replaced whole, its other name keeps the old bytes at
// every moment, and so does the target; written in place (--in-place) both names lose them.
TEST_F(KilledRun, HardLinkedTargetKeepsItsOtherNamesOldContentUnlessInPlace) {
  const std::string old = "old target, kept byte for byte\r\n";
  for (const std::string naming : {"unnamed", "hidden", "in-place"}) {
    for (const std::string moment : {"write:2", "write:20", "commit"}) {
      SCOPED_TRACE(naming + ", " + moment);
      TTempDir dir;
      const std::string target = dir.Path("big.txt");
      WriteFile(target, old);
      fs::create_hard_link(target, dir.Path("snapshot.txt"));
      ASSERT_TRUE(RunAndKillAt(target, moment, naming)) << "the run never got there";
      if (naming == "in-place") {
        EXPECT_TRUE(fs::equivalent(target, dir.Path("snapshot.txt")));
        EXPECT_NE(ReadFile(dir.Path("snapshot.txt")), old);
        EXPECT_EQ(ReadFile(dir.Path("snapshot.txt")).substr(0, 7), "Cruise\t");
      } else {
        EXPECT_EQ(ReadFile(target), old);
        EXPECT_EQ(ReadFile(dir.Path("snapshot.txt")), old);
      }
    }
  }
  TTempDir dir;
  const std::string target = dir.Path("big.txt");
  WriteFile(target, old);
  fs::create_hard_link(target, dir.Path("snapshot.txt"));
  int status = -1;
  ASSERT_TRUE(RunAndKillAt(target, "none", "unnamed", &status));
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(ReadFile(target) == Expected) << "not EXPECT_EQ: megabytes in a failure";
  EXPECT_EQ(ReadFile(dir.Path("snapshot.txt")), old);
  EXPECT_FALSE(fs::equivalent(target, dir.Path("snapshot.txt")));
}

// A batch writes only inside its folder: nothing planted at a target's name or in a folder below
// the batch's folder leads a file out of it, and each such target is refused with its own text.
class BatchTarget : public ::testing::TestWithParam<TNaming> {
 protected:
  BatchTarget() : Files(RulesFor(Dir.Path("out"))) {
    fs::create_directory(Dir.Path("out"));
    fs::create_directory(Dir.Path("elsewhere"));
    WriteFile(Dir.Path("elsewhere/theirs.txt"), "theirs");
  }
  TTargetRules RulesFor(const std::string& folder) const {
    TTargetRules rules;
    rules.Unnamed = GetParam() == TNaming::Unnamed;
    rules.BatchFolder = folder;
    return rules;
  }
  void Put(const std::string& path) {
    TOdvSheetWriter writer(Files, 16);
    writer.Open(path);
    writer.WriteHeader("new");
    writer.Close(false);
  }

  TTempDir Dir;
  TPosixFileSystem Files;
};

struct TPlanted {
  const char* Name;
  std::function<void(const TTempDir& dir)> Plant;
  const char* Target;   // below out/
  const char* Refused;  // the refused path, below out/
  const char* Reason;
};

constexpr const char* OnlyInside = " is a symbolic link; a batch writes only inside ";

const std::vector<TPlanted>& Planted() {
  static const std::vector<TPlanted> planted = {
      {"DanglingLinkAtTheName",
       [](const TTempDir& dir) {
         fs::create_symlink(dir.Path("elsewhere/made.txt"), dir.Path("out/a.txt"));
       },
       "a.txt", "a.txt", OnlyInside},
      {"LinkToAFileOutside",
       [](const TTempDir& dir) {
         fs::create_symlink(dir.Path("elsewhere/theirs.txt"), dir.Path("out/a.txt"));
       },
       "a.txt", "a.txt", OnlyInside},
      {"LinkToAFileInside",
       [](const TTempDir& dir) {
         WriteFile(dir.Path("out/b.txt"), "b");
         fs::create_symlink("b.txt", dir.Path("out/a.txt"));
       },
       "a.txt", "a.txt", OnlyInside},
      {"LinkAsASubFolder",
       [](const TTempDir& dir) {
         fs::create_directory_symlink(dir.Path("elsewhere"), dir.Path("out/sub"));
       },
       "sub/a.txt", "sub", OnlyInside},
      {"LinkDeeperDown",
       [](const TTempDir& dir) {
         fs::create_directory(dir.Path("out/sub"));
         fs::create_directory_symlink("../../elsewhere", dir.Path("out/sub/deep"));
       },
       "sub/deep/a.txt", "sub/deep", OnlyInside},
      {"Fifo",
       [](const TTempDir& dir) { ASSERT_EQ(::mkfifo(dir.Path("out/a.txt").c_str(), 0600), 0); },
       "a.txt", "a.txt", " is a pipe; a batch writes regular files only"},
  };
  return planted;
}

TEST_P(BatchTarget, PlantedLinksAndPipesAreRefusedAndNothingIsWrittenOutside) {
  for (const TPlanted& plant : Planted()) {
    SCOPED_TRACE(plant.Name);
    TTempDir dir;
    fs::create_directory(dir.Path("out"));
    fs::create_directory(dir.Path("elsewhere"));
    WriteFile(dir.Path("elsewhere/theirs.txt"), "theirs");
    plant.Plant(dir);
    TPosixFileSystem files(RulesFor(dir.Path("out")));
    const std::string target = dir.Path("out/") + plant.Target;
    const std::string refused = dir.Path("out/") + plant.Refused;
    const std::string reason =
        refused + plant.Reason + (plant.Reason == OnlyInside ? dir.Path("out") : "");
    // Before any question: the run asks whether the target exists first.
    for (const bool asked : {true, false}) {
      try {
        if (asked) {
          files.FileExists(target);
        } else {
          TOdvSheetWriter writer(files, 16);
          writer.Open(target);
        }
        ADD_FAILURE() << (asked ? "asked about" : "opened");
      } catch (const TIoError& failure) {
        EXPECT_EQ(failure.Code, io_code::TargetRefused);
        EXPECT_EQ(std::string(failure.what()), reason);
      }
    }
    EXPECT_EQ(Entries(dir.Path("elsewhere")), std::set<std::string>{"theirs.txt"});
    EXPECT_EQ(ReadFile(dir.Path("elsewhere/theirs.txt")), "theirs");
    // The batch goes on: the next target in the same folder is written.
    TOdvSheetWriter writer(files, 16);
    writer.Open(dir.Path("out/next.txt"));
    writer.WriteHeader("next");
    writer.Close(false);
    EXPECT_EQ(ReadFile(dir.Path("out/next.txt")), "next\r\n");
  }
}

// Folders made for a tree's targets stop at a link the same way.
TEST_P(BatchTarget, FoldersAreMadeFromTheBatchFolderDownAndNeverThroughALink) {
  fs::create_directory_symlink(Dir.Path("elsewhere"), Dir.Path("out/sub"));
  const TBatchFolder through = OpenBatchFolder(Dir.Path("out"), "sub/new", true);
  EXPECT_LT(through.Fd, 0);
  EXPECT_TRUE(through.Link);
  EXPECT_EQ(through.Failed, Dir.Path("out/sub"));
  EXPECT_EQ(Entries(Dir.Path("elsewhere")), std::set<std::string>{"theirs.txt"});

  const TBatchFolder made = OpenBatchFolder(Dir.Path("out"), "a/b/c", true);
  ASSERT_GE(made.Fd, 0);
  ::close(made.Fd);
  EXPECT_TRUE(fs::is_directory(Dir.Path("out/a/b/c")));
  const TBatchFolder notMade = OpenBatchFolder(Dir.Path("out"), "x/y", false);
  EXPECT_LT(notMade.Fd, 0);
  EXPECT_EQ(notMade.Error, ENOENT);
  EXPECT_FALSE(fs::exists(Dir.Path("out/x")));
}

// The batch's folder itself is the user's to name, through a link too; a regular target and one
// in a sub-folder are replaced as anywhere.
TEST_P(BatchTarget, BatchFolderNamedThroughALinkAndRegularTargetsAreWritten) {
  fs::create_directory(Dir.Path("out/sub"));
  WriteFile(Dir.Path("out/sub/a.txt"), "old");
  fs::create_directory_symlink(Dir.Path("out"), Dir.Path("named"));
  TPosixFileSystem files(RulesFor(Dir.Path("named")));
  EXPECT_TRUE(files.FileExists(Dir.Path("named/sub/a.txt")));
  EXPECT_FALSE(files.FileExists(Dir.Path("named/b.txt")));
  for (const std::string target : {"named/sub/a.txt", "named/b.txt"}) {
    TOdvSheetWriter writer(files, 16);
    writer.Open(Dir.Path(target));
    writer.WriteHeader("new");
    writer.Close(false);
  }
  EXPECT_EQ(ReadFile(Dir.Path("out/sub/a.txt")), "new\r\n");
  EXPECT_EQ(ReadFile(Dir.Path("out/b.txt")), "new\r\n");
  EXPECT_EQ(Entries(Dir.Path("out")), (std::set<std::string>{"sub", "b.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Naming, BatchTarget, ::testing::Values(TNaming::Unnamed, TNaming::Hidden),
                         NamingName);

}  // namespace
}  // namespace sondrix
