#pragma once

#include <QString>
#include <cstddef>

#include "sondrix/OutputCatalog.h"

namespace sondrix {

// The user's file of NetCDF global attributes (NetCdfAttributesFile, which the command line
// reads too) as one run of the window found it: read again for every NetCDF run, so that an edit
// between two runs counts, and never for a run to the sheet.
struct TUserAttributes {
  enum class TState {
    NoFile,       // none at Path, or no folder to look in (Path empty)
    Read,         // Options hold its attributes, in its order
    Unreadable,   // Errno says why
    NoPlainFile,  // a pipe or a device, whose opening could wait for ever
    BadLine,      // Line is no NAME=VALUE
  };
  TState State = TState::NoFile;
  QString Path;
  TOutputOptions Options;
  int Errno = 0;
  std::size_t Line = 0;

  // Whether a run may go on with them: a file that is there but cannot be used stops it, as it
  // stops the command line, before any target is touched.
  bool Usable() const { return State == TState::NoFile || State == TState::Read; }
};

TUserAttributes ReadUserAttributes();

}  // namespace sondrix
