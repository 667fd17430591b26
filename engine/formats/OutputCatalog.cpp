#include "sondrix/OutputCatalog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

#include "formats/NewOutput.h"
#include "formats/OutputOptions.h"
#include "formats/netcdf/NetCdfLevelLineFor.h"
#include "formats/netcdf/NetCdfOptions.h"
#include "formats/netcdf/NetCdfOutput.h"
#include "formats/odv/OdvSheetOutput.h"
#include "formats/odv/SheetCellsFor.h"
#include "port/FileSystem.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix {

namespace {

// A build without the NetCDF libraries (SONDRIX_HAS_NETCDF 0) lists the sheet alone.
constexpr std::array<TOutputEntry, SONDRIX_HAS_NETCDF ? 2 : 1> Entries{{
    {TOutputKind::OdvSheet, "odv", ".txt", {}},
#if SONDRIX_HAS_NETCDF
    {TOutputKind::NetCdf, "netcdf", ".nc", NetCdfOptionEntries},
#endif
}};

// Each format's options, NetCDF's also in a build that cannot write it: they are checked and left
// alone there as another format's are, so that one command line serves either build.
struct TFormatOptions {
  TOutputKind Kind;
  std::span<const TOutputOptionEntry> Options;
};
constexpr std::array<TFormatOptions, 2> OptionLists{{
    {TOutputKind::OdvSheet, {}},
    {TOutputKind::NetCdf, NetCdfOptionEntries},
}};

// The format that takes the option, and its entry of it; none when no format takes it.
std::pair<const TFormatOptions*, const TOutputOptionEntry*> FormatTaking(std::string_view name) {
  for (const TFormatOptions& format : OptionLists) {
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
#if !SONDRIX_HAS_NETCDF
  // Still known, so that NewOutput refuses it rather than write a sheet under its name.
  if (targetPath.ends_with(".nc")) return TOutputKind::NetCdf;
#endif
  for (const TOutputEntry& entry : std::span(Entries).subspan(1)) {
    if (targetPath.ends_with(entry.Extension)) return entry.Kind;
  }
  return std::nullopt;
}

TMessageText OutputOptionsRefusal(std::span<const TOutputOption> options) {
  for (const TFormatOptions& format : OptionLists) {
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
  const TCodePaths paths = settings.PortablePaths ? TCodePaths::Portable : TCodePaths::Vector;
  if (kind == TOutputKind::NetCdf) {
#if !SONDRIX_HAS_NETCDF
    static_cast<void>(sourcePath);
    static_cast<void>(sourceBytes);
    throw std::invalid_argument("this build cannot write NetCDF");
#else
    TNetCdfSettings netCdf;
    const std::size_t slash = sourcePath.rfind('/');
    netCdf.SourceName =
        std::string(slash == std::string_view::npos ? sourcePath : sourcePath.substr(slash + 1));
    netCdf.Paths = paths;
    netCdf.LevelLine = NetCdfLevelLineFor(layout.Description(), netCdf.Paths);
    if (sourceBytes != TFileSystem::UnknownSize) netCdf.SourceBytes = sourceBytes;
    TakeOptions(kind, settings.Options, netCdf);
    return std::make_unique<TNetCdfOutput>(files, std::move(netCdf));
#endif
  }
  return std::make_unique<TOdvSheetOutput>(files, settings.DecimalSeparator,
                                           SheetCellsFor(layout.Description(), paths));
}

}  // namespace sondrix
