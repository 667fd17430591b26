#pragma once

#include <string>

namespace sondrix {

// How a file system of the real files places its targets (TPosixFileSystem,
// TWindowsFileSystem).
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

}  // namespace sondrix
