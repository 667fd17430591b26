// A conversion that stops dead at a chosen moment, to be killed there: the crash tests of
// PosixTargetTest.cpp run it as a child. Arguments: SOURCE TARGET MOMENT NAMING, where MOMENT is
//   none        convert to the end
//   count       the first read after the target was opened (the count pass)
//   write:N     the N-th write of the target (1: the first block of the walk)
//   commit      the target complete, just before it takes its name
// and NAMING is "unnamed" (O_TMPFILE where there is one), "hidden" (always a hidden name) or
// "in-place" (unnamed, and a file of several names written where it stands).
// At the moment it writes "P" to standard output and waits for its end; the exit status is 0
// for a converted source, 1 otherwise.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "port/PosixFileSystem.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix {
namespace {

class TPausingFileSystem final : public TFileSystem {
 public:
  TPausingFileSystem(std::string moment, const TTargetRules& rules)
      : Moment(std::move(moment)), Real(rules) {}

  bool FileExists(const std::string& path) override { return Real.FileExists(path); }
  int OpenForReading(const std::string& path) override { return Real.OpenForReading(path); }
  int OpenForWriting(const std::string& path) override { return Real.OpenForWriting(path); }
  TOpenTarget OpenTarget(const std::string& path) override {
    TOpenTarget target = Real.OpenTarget(path);
    TargetOpen.store(true);
    return target;
  }
  void CommitTarget(const TOpenTarget& target, bool sync) override {
    if (Moment == "commit") Pause();
    Real.CommitTarget(target, sync);
  }
  void DropTarget(const TOpenTarget& target) override { Real.DropTarget(target); }
  std::size_t Read(int fd, std::span<char> buffer) override {
    if (Moment == "count" && TargetOpen.load()) Pause();
    return Real.Read(fd, buffer);
  }
  std::size_t ReadAt(int fd, std::uint64_t offset, std::span<char> buffer) override {
    if (Moment == "count" && TargetOpen.load()) Pause();
    return Real.ReadAt(fd, offset, buffer);
  }
  bool ReadsAt(int fd) override { return Real.ReadsAt(fd); }
  void Write(int fd, std::span<const char> bytes) override {
    if (Moment == "write:" + std::to_string(Writes.fetch_add(1) + 1)) Pause();
    Real.Write(fd, bytes);
  }
  void Close(int fd) override { Real.Close(fd); }
  void RemoveOpenFile(const std::string& path, int fd) override { Real.RemoveOpenFile(path, fd); }
  bool AllowsConcurrentCalls() const override { return true; }

 private:
  [[noreturn]] static void Pause() {
    (void)!::write(STDOUT_FILENO, "P", 1);
    for (;;)
      ::pause();
  }

  std::string Moment;
  TPosixFileSystem Real;
  std::atomic<bool> TargetOpen{false};
  std::atomic<int> Writes{0};
};

}  // namespace
}  // namespace sondrix

int main(int argc, char* argv[]) {
  using namespace sondrix;
  if (argc != 5) {
    std::fputs("usage: killable-run SOURCE TARGET MOMENT unnamed|hidden|in-place\n", stderr);
    return 64;
  }
  const std::string naming = argv[4];
  TTargetRules rules;
  rules.Unnamed = naming != "hidden";
  rules.InPlaceLinks = naming == "in-place";
  TPausingFileSystem files(argv[3], rules);
  test::TRecordingHost host;
  TConversionRun run({}, &files);
  const TRunOutcome outcome = run.Run(argv[1], argv[2], Layout511Index, host);
  return outcome.Kind == TRunOutcomeKind::Converted ? 0 : 1;
}
