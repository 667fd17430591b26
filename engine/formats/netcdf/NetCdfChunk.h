#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ByteBuffer.h"
#include "formats/OutputFormat.h"
#include "formats/netcdf/NetCdfLines.h"
#include "formats/netcdf/NetCdfValues.h"

namespace sondrix {

// A value as the file holds it: the extents are the stored values' own (12.3 m as a float32 is
// 12.300000190734863).
inline double StoredValue(double value, bool isFloat) {
  return isFloat ? static_cast<double>(static_cast<float>(value)) : value;
}

// The least and the most of the values added, NaN (a blank) left out.
struct TValueExtent {
  double Min = std::numeric_limits<double>::infinity();
  double Max = -std::numeric_limits<double>::infinity();
  void Add(double value) {
    if (std::isnan(value)) return;
    Min = std::min(Min, value);
    Max = std::max(Max, value);
  }
  bool Empty() const { return Min > Max; }
};

// A station as the file keeps it, decoded on the thread that read it.
struct TDecodedStation {
  std::string Station;  // number and suffix, in UTF-8
  double Time = 0;
  double Latitude = 0;
  double Longitude = 0;
  double BottomDepth = 0;
};

// Raises TNetCdfValueError for a field that is no number or no valid date or time.
TDecodedStation DecodeStation(const TLayoutDescription& layout, const TStationRecord& station,
                              TFieldNotices& notices);

// The layout's shortcut, or the one for any layout.
inline bool ReadLevelLine(const TLayoutDescription& layout, TNetCdfLevelLine levelLine,
                          std::string_view line, std::span<double> values) {
  return levelLine != nullptr ? levelLine(line, values)
                              : netcdf_lines::ReadLevelLine(layout, line, values);
}

// The records of a chunk that a second thread decoded: its stations, and its levels' values one
// level after another, until the output appends them.
class TNetCdfChunk final : public TChunkSink {
 public:
  TNetCdfChunk(const TLayoutDescription& layout, TNetCdfLevelLine levelLine,
               std::size_t sourceBytes, bool strictFields);

  void Clear() override {
    Stations.clear();
    FirstLevels.clear();
    LevelCount = 0;
    Notices.Count = 0;
    Depth = {};
  }
  std::int64_t Levels() const override { return static_cast<std::int64_t>(LevelCount); }
  void PutStation(const TStationRecord& station) override;
  // The levels go on with the profile before, wherever it was put.
  void ResumeStation(const TStationRecord& /*station*/) override {}
  bool HasRoomForLevel() const override { return LevelCount < Room; }
  void PutLevel(const TLevelRecord& level) override;
  std::int64_t PutDataRecords(TSourceText& source, std::int64_t count) override;

  // A column's values, as the file stores them, one level after another: the writer copies
  // them on whole.
  struct TColumnValues {
    std::size_t ElementSize;
    TByteBuffer Bytes;
  };

  const TLayoutDescription& Layout;
  const TNetCdfLevelLine LevelLine;
  const std::size_t Room;
  std::vector<TColumnValues> Columns;
  std::vector<TDecodedStation> Stations;
  std::vector<std::size_t> FirstLevels;  // of each station, into the levels
  std::size_t LevelCount = 0;
  TValueExtent Depth;
  TFieldNotices Notices;

 private:
  void Store(const std::array<double, MaxLevelColumns>& values);

  std::size_t Capacity = 0;
};

}  // namespace sondrix
