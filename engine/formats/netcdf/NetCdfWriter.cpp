#include "formats/netcdf/NetCdfWriter.h"

#include <netcdf.h>

#include <vector>

#include "formats/netcdf/NetCdfValueError.h"
#include "layouts/StationLayout.h"
#include "sondrix/Utf8Text.h"
#include "source/SourceText.h"

namespace sondrix {

void TNetCdfOutput::TWriter::Begin(const TLayoutDescription& layout, const TCruise& cruise) {
  Layout = &layout;
  Begun = true;
  std::string cruiseText = Utf8Text(std::string(cruise.Code) + "-" + std::string(cruise.Suffix));
  const TNetCdfChunkRows rows = FittedChunkRows(layout, Settings.SourceBytes);
  QuietHdf5();
  File.ReleaseRoom();
  const std::vector<TNetCdfLevelVariable> variables = NetCdfLevelVariables(layout);
  DefineNetCdfFile(
      File, layout, variables,
      {cruiseText, Settings.SourceName, Settings.Created, Settings.DeflateLevel, rows});
  File.BeginData();
  Buffers = std::make_unique<TNetCdfBuffers>(
      File, std::move(cruiseText), variables, NetCdfTextLengths(layout), rows,
      TNetCdfPacking{Settings.DeflateLevel, Settings.PackThreads, Settings.Coder, Settings.Paths});
  File.HoldRoom();
}

void TNetCdfOutput::TWriter::PutLevel(const TLevelRecord& level) {
  std::array<double, MaxLevelColumns> values{};
  if (auto problem = ReadLevelValues(*Layout, level, values, Notices))
    throw TNetCdfValueError(*problem);
  Buffers->AppendLevel(values.data());
}

std::int64_t TNetCdfOutput::TWriter::PutDataRecords(TSourceText& source, std::int64_t count) {
  std::int64_t put = 0;
  std::array<double, MaxLevelColumns> values;  // not zeroed, as in TNetCdfChunk
  TNetCdfBuffers& buffers = *Buffers;
  source.ReadBufferedLines(StationLayoutColumns, [&](std::string_view line) {
    if (put == count || !ReadLevelLine(*Layout, Settings.LevelLine, line, values)) return false;
    buffers.AppendLevel(values.data());
    ++put;
    return true;
  });
  return put;
}

void TNetCdfOutput::TWriter::Close(bool sync) {
  if (!Begun) {
    // A source of no layout: an empty file would look like a result.
    File.Remove();
    return;
  }
  QuietHdf5();
  File.ReleaseRoom();
  Buffers->Finish();
  File.EndData();
  PutDataAttributes();
  File.Close(sync);
}

void TNetCdfOutput::TWriter::PutDataAttributes() {
  const TValueExtent& latitudes = Buffers->Latitudes();
  const TValueExtent& longitudes = Buffers->Longitudes();
  if (!latitudes.Empty()) {
    File.PutDouble(NC_GLOBAL, "geospatial_lat_min", latitudes.Min);
    File.PutDouble(NC_GLOBAL, "geospatial_lat_max", latitudes.Max);
    File.PutDouble(NC_GLOBAL, "geospatial_lon_min", longitudes.Min);
    File.PutDouble(NC_GLOBAL, "geospatial_lon_max", longitudes.Max);
    const TNetCdfExtents extents{latitudes.Min,
                                 latitudes.Max,
                                 longitudes.Min,
                                 longitudes.Max,
                                 static_cast<std::int64_t>(Buffers->Times().Min),
                                 static_cast<std::int64_t>(Buffers->Times().Max)};
    for (const auto& [name, value] : NetCdfExtentAttributes(extents))
      File.PutText(NC_GLOBAL, name.c_str(), value);
  }
  if (const TValueExtent& depths = Buffers->Depths(); !depths.Empty()) {
    File.PutDouble(NC_GLOBAL, "geospatial_vertical_min", depths.Min);
    File.PutDouble(NC_GLOBAL, "geospatial_vertical_max", depths.Max);
  }
  // The user's last: they add to the output's own or replace them.
  for (const auto& [name, value] : Settings.Attributes) {
    int ignored = 0;
    if (nc_inq_attid(File.Handle(), NC_GLOBAL, name.c_str(), &ignored) == NC_NOERR) {
      File.Check(nc_del_att(File.Handle(), NC_GLOBAL, name.c_str()));
    }
    File.PutText(NC_GLOBAL, name.c_str(), value);
  }
}

}  // namespace sondrix
