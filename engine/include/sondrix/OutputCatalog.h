#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sondrix {

class TFileSystem;
class TOutputFormat;
struct TLayoutEntry;
struct TRunSettings;

enum class TOutputKind { OdvSheet, NetCdf };

// A target format the program writes.
struct TOutputEntry {
  TOutputKind Kind;
  std::string_view Name;       // as the command line names it: "odv"
  std::string_view Extension;  // of its targets: ".txt"
};

// Every target format, the default first.
std::span<const TOutputEntry> OutputFormats();
const TOutputEntry& OutputEntry(TOutputKind kind);
std::optional<TOutputKind> OutputKindOfName(std::string_view name);
// The format whose extension the target's name ends in, other than the default's; none for any
// other name.
std::optional<TOutputKind> OutputKindOfTarget(std::string_view targetPath);

// The output of a run: the settings' kind, else the target's, else the sheet. `sourceBytes`:
// the source's size, TFileSystem::UnknownSize where it is not known.
std::unique_ptr<TOutputFormat> NewOutput(const TRunSettings& settings, TFileSystem& files,
                                         const TLayoutEntry& layout, std::string_view sourcePath,
                                         std::uint64_t sourceBytes, std::string_view targetPath);

}  // namespace sondrix
