#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "sondrix/MessageText.h"

namespace sondrix {

// An input/output failure, carrying the code and text the user is shown ("File not found",
// "I/O error 32", ...). Codes follow the numbering users of the format's tools know, not errno;
// a system error without a code of its own keeps its errno, negated, so that a broken pipe (32)
// is never read as the sharing violation (32) nor an EIO (5) as a denied access (5).
class TIoError : public std::runtime_error {
 public:
  TIoError(int code, std::string text) : std::runtime_error(std::move(text)), Code(code) {}

  // Maps an errno value to its code and text. The path decides between a missing file (2) and
  // a missing folder on the way to it (3).
  static TIoError FromErrno(int errnoValue, std::string_view path);

  // The target names a file the run already holds open as its source.
  static TIoError SharingViolation();
  // The target is written by another conversion at this moment (it holds the file's write lock).
  static TIoError LockViolation();
  // A target that must not be written where it stands; `why` says why, naming it.
  static TIoError Refused(TMessageText why);

  int Code;
  // What a refusal says, for a host to put in the user's language; what() has it in English.
  TMessageText Reason{};
};

// The errno of a code that stands for a system error without a code of its own, else 0.
constexpr int SystemErrnoOf(int code) {
  return code < 0 ? -code : 0;
}

namespace io_code {
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int WriteFault = 29;
inline constexpr int SharingViolation = 32;
inline constexpr int LockViolation = 33;
// A target refused before anything is written: a symbolic link or a pipe in a batch, a link to
// nothing. The error's own text names the file and the reason.
inline constexpr int TargetRefused = 1921;
inline constexpr int DiskFull = 112;
}  // namespace io_code

// The text shown for a code: "File not found", "Invalid filename", ..., "I/O error N".
std::string IoErrorText(int code);

}  // namespace sondrix
