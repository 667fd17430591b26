#include "formats/netcdf/NetCdfChunk.h"

#include <utility>

#include "formats/netcdf/NetCdfValueError.h"
#include "layouts/StationLayout.h"
#include "sondrix/Utf8Text.h"
#include "source/SourceText.h"

namespace sondrix {

TDecodedStation DecodeStation(const TLayoutDescription& layout, const TStationRecord& station,
                              TFieldNotices& notices) {
  TStationValues values;
  if (auto problem = ReadStationValues(layout, station, values, notices))
    throw TNetCdfValueError(*problem);
  std::string name;
  name.reserve(station.StationNumber.size() + 1 + station.StationSuffix.size());
  name.append(station.StationNumber).append(1, '-').append(station.StationSuffix);
  return {Utf8Text(std::move(name)), values.Time, station.Latitude.Value(),
          station.Longitude.Value(), values.BottomDepth};
}

TNetCdfChunk::TNetCdfChunk(const TLayoutDescription& layout, TNetCdfLevelLine levelLine,
                           std::size_t sourceBytes, bool strictFields)
    // A level takes a line of a few bytes at least: room that a chunk never fills, but bounded.
    : Layout(layout), LevelLine(levelLine), Room(sourceBytes / 4 + 16) {
  Notices.Refuse = strictFields;
  for (const TColumn& column : layout.Columns)
    Columns.push_back({FitsFloat32(column.Field) ? sizeof(float) : sizeof(double), {}});
}

void TNetCdfChunk::PutStation(const TStationRecord& station) {
  // Both or neither: a chunk that failed is still written out, up to its failure.
  FirstLevels.push_back(LevelCount);
  try {
    Stations.push_back(DecodeStation(Layout, station, Notices));
  } catch (...) {
    FirstLevels.pop_back();
    throw;
  }
}

void TNetCdfChunk::PutLevel(const TLevelRecord& level) {
  std::array<double, MaxLevelColumns> values{};
  if (auto problem = ReadLevelValues(Layout, level, values, Notices))
    throw TNetCdfValueError(*problem);
  Store(values);
}

std::int64_t TNetCdfChunk::PutDataRecords(TSourceText& source, std::int64_t count) {
  std::int64_t put = 0;
  // Not zeroed: a line read gives every column, and one that is not goes nowhere. Zeroing its
  // 256 bytes at every station took two fifths of this function's time.
  std::array<double, MaxLevelColumns> values;
  source.ReadBufferedLines(StationLayoutColumns, [&](std::string_view line) {
    if (put == count || LevelCount >= Room || !ReadLevelLine(Layout, LevelLine, line, values)) {
      return false;
    }
    Store(values);
    ++put;
    return true;
  });
  return put;
}

void TNetCdfChunk::Store(const std::array<double, MaxLevelColumns>& values) {
  if (LevelCount == Capacity) {
    // Capacity last: a column that could not grow leaves the room as it was.
    const std::size_t capacity = std::max<std::size_t>(2 * Capacity, 1024);
    for (TColumnValues& column : Columns)
      column.Bytes.resize(capacity * column.ElementSize);
    Capacity = capacity;
  }
  // Stores as float and double, which cannot touch the sink's own members: through bytes,
  // every one of them was reloaded after each value.
  const std::size_t at = LevelCount;
  for (TColumnValues& column : Columns) {
    const double value = values[static_cast<std::size_t>(&column - Columns.data())];
    if (column.ElementSize == sizeof(float)) {
      // NOLINTNEXTLINE: the bytes hold floats, aligned as new aligns them
      reinterpret_cast<float*>(column.Bytes.data())[at] = static_cast<float>(value);
    } else {
      // NOLINTNEXTLINE: the same for doubles
      reinterpret_cast<double*>(column.Bytes.data())[at] = value;
    }
  }
  Depth.Add(StoredValue(values[0], Columns[0].ElementSize == sizeof(float)));
  LevelCount = at + 1;
}

}  // namespace sondrix
