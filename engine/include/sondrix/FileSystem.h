#pragma once

#include <memory>
#include <string>

namespace sondrix {

// The engine's only door to the files. Its interface is the engine's own (tests put a failing
// disk behind it); a host makes one of the real files and hands it along to runs, checks and
// readers.
class TFileSystem;

// How a file system of the real files places its targets.
struct TTargetRules {
  // The temporary file is made with O_TMPFILE where the file system has it; false always takes
  // a hidden name. Windows has no unnamed files: always a hidden name there.
  bool Unnamed = true;
  // A batch's folder: a target below it is reached from it down without following a symbolic
  // link, in its folders or at its name, and must be a regular file or none. Empty: a target
  // named by the user, which may be a link to a file (never a link to nothing).
  std::string BatchFolder;
  // A file of several names is written where it stands, its other names seeing every byte, as
  // before it was replaced whole; a kill then leaves it partial under all of them.
  bool InPlaceLinks = false;
  // For a library that opens the file by its name (NetCDF): a named temporary file, and a target
  // that is a pipe or a device is refused before it is opened (it could not be read back).
  bool ByName = false;
};

// The real files through the calls of the system the engine is built for, POSIX or Windows, the
// targets placed by `rules`. The runs of a batch share one: it remembers the folders its targets
// went to.
std::shared_ptr<TFileSystem> NewSystemFileSystem(TTargetRules rules = {});

}  // namespace sondrix
