#pragma once

#include <string>

#include "port/TemporaryNames.h"

// A target's temporary files through POSIX calls.
namespace sondrix {

// Marks the temporary file open on `fd` as a live run's, for as long as the descriptor lives.
void HoldAsOurs(int fd);

// A new temporary file in `folder` for the target `name`, held as ours, its name in
// `hiddenName`; -1 with errno on failure.
int CreateHidden(int folder, const std::string& name, std::string& hiddenName);

// Removes the temporary files in `folder` that killed runs left.
void RemoveLeftovers(int folder);

}  // namespace sondrix
