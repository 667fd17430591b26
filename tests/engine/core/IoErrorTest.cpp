#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>

#include "TestSupport.h"
#include "port/SystemFileSystem.h"
#include "sondrix/IoError.h"
#include "source/SourceText.h"

namespace sondrix {
namespace {

TEST(IoError, MapsErrnoToTheCodesUsersKnow) {
  test::TTempDir dir;
  const std::string inExistingFolder = dir.Path("missing.dat");
  const std::string inMissingFolder = dir.Path("nowhere/missing.dat");
  const struct {
    int Errno;
    std::string Path;
    int Code;
    const char* Text;
  } cases[] = {
      {ENOENT, inExistingFolder, 2, "File not found"},
      {ENOENT, inMissingFolder, 3, "Invalid filename"},
      {ENOENT, "relative.dat", 2, "File not found"},
      {ENOTDIR, inExistingFolder, 3, "Invalid filename"},
      {ENAMETOOLONG, inExistingFolder, 3, "Invalid filename"},
      {EMFILE, inExistingFolder, 4, "Too many open files"},
      {ENFILE, inExistingFolder, 4, "Too many open files"},
      {EACCES, inExistingFolder, 5, "File access denied"},
      {EPERM, inExistingFolder, 5, "File access denied"},
      {EROFS, inExistingFolder, 5, "File access denied"},
      {EISDIR, inExistingFolder, 5, "File access denied"},
      {ENOSPC, inExistingFolder, 112, "I/O error 112"},
#ifdef EDQUOT
      {EDQUOT, inExistingFolder, 112, "I/O error 112"},
#endif
      {EAGAIN, inExistingFolder, 32, "I/O error 32"},
      // Unmapped numbers are shown as they stand, even where they equal a mapped code, and
      // their codes never meet a mapped one.
      {EIO, inExistingFolder, -EIO, "I/O error 5"},
      {EPIPE, inExistingFolder, -EPIPE, "I/O error 32"},
      {ESPIPE, inExistingFolder, -ESPIPE, "I/O error 29"},
      {EINVAL, inExistingFolder, -EINVAL, "I/O error 22"},
  };
  for (const auto& c : cases) {
    const TIoError error = TIoError::FromErrno(c.Errno, c.Path);
    EXPECT_EQ(error.Code, c.Code) << "errno " << c.Errno;
    EXPECT_STREQ(error.what(), c.Text) << "errno " << c.Errno;
  }
}

#ifndef _WIN32
// Lowers the descriptor limit so that the next open fails.
class TDescriptorLimit {
 public:
  TDescriptorLimit() {
    getrlimit(RLIMIT_NOFILE, &Saved);
    // Every descriptor below the lowest free one is taken, so a limit there refuses the next.
    const int lowestFree = dup(0);
    close(lowestFree);
    rlimit lowered = Saved;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~TDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &Saved); }
  TDescriptorLimit(const TDescriptorLimit&) = delete;
  TDescriptorLimit& operator=(const TDescriptorLimit&) = delete;

 private:
  rlimit Saved{};
};
#endif

TEST(IoError, TooManyOpenFilesOnARealOpen) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no descriptor limit to lower";
#else
  test::TTempDir dir;
  const std::string path = dir.Path("st.dat");
  test::WriteFile(path, "x\r\n");
  TSystemFileSystem files;
  TSourceText source(files);
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers check objects through a pipe of their own, which the lowered limit refuses;
  // they then report the engine's objects as invalid. The plain build runs this test.
  GTEST_SKIP() << "descriptor exhaustion confuses the sanitizers";
#endif
  int code = 0;
  {
    TDescriptorLimit limit;
    try {
      source.Open(path);
    } catch (const TIoError& error) {
      code = error.Code;
    }
  }
  EXPECT_EQ(code, 4);
#endif
}

}  // namespace
}  // namespace sondrix
