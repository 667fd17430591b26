#pragma once

#include <string>

#include "port/TemporaryNames.h"
#include "port/WindowsCalls.h"

// A target's temporary files through Windows calls. A live run holds its temporary file open
// for as long as it lives, and no other opener may share it: a temporary file that opens alone
// is what a killed run left behind.
namespace sondrix {

// A new hidden temporary file in `folder` ("." for the current one) for the target `name`, open
// for writing, shared with readers and with its own rename; its path in `hiddenPath`.
// INVALID_HANDLE_VALUE with the error in GetLastError on failure.
HANDLE CreateHidden(const std::string& folder, const std::string& name, std::string& hiddenPath);

// Removes the temporary files in `folder` that killed runs left: of this program's name, of a
// single name, held by no run and holding what the program writes. Anything else is left
// alone, and nothing that fails here fails the run.
void RemoveLeftovers(const std::string& folder);

}  // namespace sondrix
