#pragma once

#include <string>

#include "core/NoCopy.h"
#include "port/FileSystem.h"

namespace sondrix {

// The target of a run, replaced whole or not at all: the bytes go to a temporary file in the
// target's own folder, which takes the target's name by a rename on Commit. Discard, or dropping
// it uncommitted, removes the temporary file and leaves an existing target as it was.
class TTargetFile : private TNoCopy {
 public:
  ~TTargetFile();

  // Opens the temporary file for `path` (see TFileSystem::OpenTarget); an open one is discarded
  // first.
  void Open(TFileSystem& files, const std::string& path);

  bool IsOpen() const { return Target.Fd >= 0; }
  int Descriptor() const { return Target.Fd; }
  const TOpenTarget& Opened() const { return Target; }

  // Puts the file at the target's name; with `sync`, on the disk first and the folder's entry
  // after it. Released whatever happens; on failure an existing target is left as it was.
  void Commit(bool sync);

  // Removes the temporary file and closes it; released whatever happens.
  void Discard();

 private:
  TFileSystem* Files = nullptr;
  TOpenTarget Target;
};

}  // namespace sondrix
