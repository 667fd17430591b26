#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace sondrix {

struct TStationRecord;

// What a run put into its target: enough for the host to say what was written without reading
// the target again.
struct TWrittenSummary {
  std::int64_t Stations = 0;  // station records, also those without levels (no row of the sheet)
  std::int64_t Rows = 0;      // levels: rows of the sheet, observations of NetCDF
  // Meaningful only with stations: the earliest and latest station as yyyymmddhhmm, the year
  // with the century the sheet gives it, and the extents in degrees, north and east positive.
  std::int64_t FirstMoment = std::numeric_limits<std::int64_t>::max();
  std::int64_t LastMoment = std::numeric_limits<std::int64_t>::min();
  double SouthLatitude = std::numeric_limits<double>::infinity();
  double NorthLatitude = -std::numeric_limits<double>::infinity();
  double WestLongitude = std::numeric_limits<double>::infinity();
  double EastLongitude = -std::numeric_limits<double>::infinity();
  // Fields read with blanks after their digits as zeros (TFieldNote), by an output that reads
  // fields as numbers.
  std::int64_t FieldNotices = 0;

  void AddStation(const TStationRecord& station);
  void Add(const TWrittenSummary& other);
};

// "1995-03-01 06:00" of a moment as TWrittenSummary keeps it.
std::string MomentText(std::int64_t moment);

}  // namespace sondrix
