#include "run/TargetFile.h"

#include <utility>

namespace sondrix {

TTargetFile::~TTargetFile() {
  try {
    Discard();
  } catch (...) {  // NOLINT(bugprone-empty-catch): a destructor cannot report
  }
}

void TTargetFile::Open(TFileSystem& files, const std::string& path) {
  Discard();
  Files = &files;
  Target = files.OpenTarget(path);
}

void TTargetFile::Commit(bool sync) {
  if (!IsOpen()) return;
  const TOpenTarget target = std::exchange(Target, {});
  Files->CommitTarget(target, sync);
}

void TTargetFile::Discard() {
  if (!IsOpen()) return;
  const TOpenTarget target = std::exchange(Target, {});
  Files->DropTarget(target);
}

}  // namespace sondrix
