#include "sondrix/OutputCatalog.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "formats/NewOutput.h"
#include "formats/OutputOptions.h"
#include "formats/netcdf/NetCdfOptions.h"
#include "formats/netcdf/NetCdfOutput.h"
#include "formats/odv/OdvSheetOutput.h"
#include "port/FileSystem.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix {

namespace {

constexpr std::array<TOutputEntry, 2> Entries{{
    {TOutputKind::OdvSheet, "odv", ".txt", {}},
    {TOutputKind::NetCdf, "netcdf", ".nc", NetCdfOptionEntries},
}};

// The format that takes the option, and its entry of it; none when no format takes it.
std::pair<const TOutputEntry*, const TOutputOptionEntry*> FormatTaking(std::string_view name) {
  for (const TOutputEntry& format : Entries) {
    if (const TOutputOptionEntry* option = OptionEntryOf(format.Options, name))
      return {&format, option};
  }
  return {nullptr, nullptr};
}

// Those of `options` that the format takes, in their order, into its settings. Refused: the
// first refusal; the rest are not taken.
TMessageText TakeOptions(TOutputKind kind, std::span<const TOutputOption> options,
                         TNetCdfSettings& netCdf) {
  for (const TOutputOption& option : options) {
    const auto [format, entry] = FormatTaking(option.Name);
    if (format == nullptr) return {"unknown output option {1}", {{option.Name}}};
    if (format->Kind != kind) continue;
    if (TMessageText refusal = TakeNetCdfOption(*entry, option.Value, netCdf); !refusal.Empty())
      return refusal;
  }
  return {};
}

}  // namespace

bool SameOptionWord(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

const TOutputOptionEntry* OptionEntryOf(std::span<const TOutputOptionEntry> entries,
                                        std::string_view name) {
  const auto entry = std::ranges::find_if(
      entries, [&](const TOutputOptionEntry& e) { return SameOptionWord(e.Name, name); });
  return entry == entries.end() ? nullptr : &*entry;
}

std::span<const TOutputEntry> OutputFormats() {
  return Entries;
}

const TOutputEntry& OutputEntry(TOutputKind kind) {
  for (const TOutputEntry& entry : Entries) {
    if (entry.Kind == kind) return entry;
  }
  return Entries.front();
}

std::optional<TOutputKind> OutputKindOfName(std::string_view name) {
  for (const TOutputEntry& entry : Entries) {
    if (entry.Name == name) return entry.Kind;
  }
  return std::nullopt;
}

std::optional<TOutputKind> OutputKindOfTarget(std::string_view targetPath) {
  for (const TOutputEntry& entry : std::span(Entries).subspan(1)) {
    if (targetPath.ends_with(entry.Extension)) return entry.Kind;
  }
  return std::nullopt;
}

TMessageText OutputOptionsRefusal(std::span<const TOutputOption> options) {
  for (const TOutputEntry& format : Entries) {
    TNetCdfSettings scratch;
    if (TMessageText refusal = TakeOptions(format.Kind, options, scratch); !refusal.Empty())
      return refusal;
  }
  return {};
}

std::unique_ptr<TOutputFormat> NewOutput(const TRunSettings& settings, TFileSystem& files,
                                         const TLayoutEntry& layout, std::string_view sourcePath,
                                         std::uint64_t sourceBytes, std::string_view targetPath) {
  const TOutputKind kind =
      settings.Output.value_or(OutputKindOfTarget(targetPath).value_or(TOutputKind::OdvSheet));
  if (kind == TOutputKind::NetCdf) {
    TNetCdfSettings netCdf;
    const std::size_t slash = sourcePath.rfind('/');
    netCdf.SourceName =
        std::string(slash == std::string_view::npos ? sourcePath : sourcePath.substr(slash + 1));
    netCdf.LevelLine = layout.NetCdfLevelLine;
    if (sourceBytes != TFileSystem::UnknownSize) netCdf.SourceBytes = sourceBytes;
    TakeOptions(kind, settings.Options, netCdf);
    return std::make_unique<TNetCdfOutput>(files, std::move(netCdf));
  }
  return std::make_unique<TOdvSheetOutput>(files, settings.DecimalSeparator, layout.SheetCells);
}

}  // namespace sondrix
