#pragma once

#include <string>
#include <string_view>

namespace sondrix {

// Tries at a hidden name before a target gives up: each draws six random letters or digits.
constexpr int HiddenNameTries = 100;

// A temporary name beside the target `name` (".NAME.sondrix-XXXXXX.part"), six random letters
// or digits, the name shortened so the whole fits a file name.
std::string TemporaryNameOf(const std::string& name);

// The name, beside `target`, of a temporary file of this program: no user picks it, so a
// leftover of a killed run is known by it.
bool IsTemporaryNameOf(std::string_view entry, std::string_view target);

// Marks the temporary file open on `fd` as a live run's, for as long as the descriptor lives.
void HoldAsOurs(int fd);

// A new temporary file in `folder` for the target `name`, held as ours, its name in
// `hiddenName`; -1 with errno on failure.
int CreateHidden(int folder, const std::string& name, std::string& hiddenName);

// Removes the temporary files in `folder` that killed runs left.
void RemoveLeftovers(int folder);

}  // namespace sondrix
