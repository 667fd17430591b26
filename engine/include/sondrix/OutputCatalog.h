#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sondrix/MessageText.h"

namespace sondrix {

enum class TOutputKind { OdvSheet, NetCdf };

// A creation option of a target format, NAME=VALUE, as a host hands it to a run.
struct TOutputOption {
  std::string Name;  // "DEFLATE_LEVEL"; letters of either case
  std::string Value;
};
using TOutputOptions = std::vector<TOutputOption>;

// A creation option that a format takes.
struct TOutputOptionEntry {
  std::string_view Name;     // "DEFLATE_LEVEL"
  std::string_view Values;   // what it takes, in words: "1 to 9"
  std::string_view Meaning;  // what it does, in a line
  bool Repeats = false;      // given again, it adds to the earlier ones; else the last counts
};

// A target format the program writes.
struct TOutputEntry {
  TOutputKind Kind;
  std::string_view Name;                        // as the command line names it: "odv"
  std::string_view Extension;                   // of its targets: ".txt"
  std::span<const TOutputOptionEntry> Options;  // its creation options
};

// Every target format, the default first.
std::span<const TOutputEntry> OutputFormats();
const TOutputEntry& OutputEntry(TOutputKind kind);
std::optional<TOutputKind> OutputKindOfName(std::string_view name);
// The format whose extension the target's name ends in, other than the default's; none for any
// other name.
std::optional<TOutputKind> OutputKindOfTarget(std::string_view targetPath);

// Why a run must not start with `options`, naming the option: the first that no format takes, or
// whose value the format that takes it refuses; empty when every one is taken. Each format
// takes its own and leaves the others' alone, so that one list serves targets of either format.
TMessageText OutputOptionsRefusal(std::span<const TOutputOption> options);

}  // namespace sondrix
