#include "sondrix/OutputCatalog.h"

#include <array>
#include <stdexcept>

#include "formats/netcdf/NetCdfLevelLineFor.h"
#include "formats/netcdf/NetCdfOutput.h"
#include "formats/odv/OdvSheetOutput.h"
#include "formats/odv/SheetCellsFor.h"
#include "sondrix/ConversionRun.h"

namespace sondrix {

namespace {

// A build without the NetCDF libraries (SONDRIX_HAS_NETCDF 0) lists the sheet alone.
constexpr std::array<TOutputEntry, SONDRIX_HAS_NETCDF ? 2 : 1> Entries{{
    {TOutputKind::OdvSheet, "odv", ".txt"},
#if SONDRIX_HAS_NETCDF
    {TOutputKind::NetCdf, "netcdf", ".nc"},
#endif
}};

}  // namespace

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

std::unique_ptr<TOutputFormat> NewOutput(const TRunSettings& settings, TFileSystem& files,
                                         const TLayoutEntry& layout, std::string_view sourcePath,
                                         std::uint64_t sourceBytes, std::string_view targetPath) {
  const TOutputKind kind =
      settings.Output.value_or(OutputKindOfTarget(targetPath).value_or(TOutputKind::OdvSheet));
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
    netCdf.Attributes = settings.Attributes;
    netCdf.LevelLine = NetCdfLevelLineFor(layout.Description());
    netCdf.StrictFields = settings.StrictFields;
    if (settings.NetCdfCoder) netCdf.Coder = *settings.NetCdfCoder;
    if (sourceBytes != TFileSystem::UnknownSize) netCdf.SourceBytes = sourceBytes;
    return std::make_unique<TNetCdfOutput>(files, std::move(netCdf));
#endif
  }
  return std::make_unique<TOdvSheetOutput>(files, settings.DecimalSeparator,
                                           SheetCellsFor(layout.Description()));
}

}  // namespace sondrix
