#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sondrix/ConversionHost.h"

// A source's stations and their levels' values read into arrays, as the numbers the NetCDF output
// stores, through the walk of a conversion: for a host that hands a source to code of its own
// (the Python module) rather than to a target file.
namespace sondrix {

// A source that cannot be read into arrays: the first line is no station record of a layout, or
// a line holds a field the arrays cannot store, as the NetCDF output would fail at it.
struct TReadFailure {
  enum class TKind { UnknownFormat, WrongFormat };
  TKind Kind = TKind::WrongFormat;
  std::int64_t Line = 0;
  std::string Field;  // empty when no single field is at fault
  std::int32_t StartColumn = 0;
  std::int32_t Width = 0;
  std::string Message;  // "Temperature (columns 19-22): '1 2 ' is not a number"
};

// A read ended by its stop flag.
struct TReadStopped {};

// One column of the levels, as the NetCDF file stores it: float32 where the field fits.
struct TColumnValues {
  bool IsFloat = true;
  std::vector<float> Floats;
  std::vector<double> Doubles;

  std::size_t Size() const { return IsFloat ? Floats.size() : Doubles.size(); }
};

// The stations of a source, one entry a profile, in source order.
struct TStationTable {
  int LayoutIndex = 0;
  std::string Cruise;  // code and suffix of the first line, "0042-0305", UTF-8
  // Number and suffix of each station, "012-01", UTF-8, in StationWidth bytes each, padded with
  // NULs where a short record cuts them.
  std::size_t StationWidth = 0;
  std::vector<char> Stations;
  std::vector<double> Times;  // seconds since 1970-01-01 UTC
  std::vector<double> Latitudes;
  std::vector<double> Longitudes;
  std::vector<double> BottomDepths;  // NaN for a blank
  std::vector<std::int32_t> RowSizes;
  std::vector<std::uint64_t> Offsets;  // of the station's first data record in the file
  std::vector<std::int64_t> Lines;     // of the station record, from 1
  // Fields whose blanks after their digits were read as zeros (TFieldNotices).
  std::int64_t FieldNotices = 0;
};

struct TReadOptions {
  int LayoutIndex = 0;  // 0: detected from the first line
  std::string DecimalSeparator = ".";
  // Every level's values besides the stations; without them the data records are only counted.
  bool Levels = true;
  // A field with blanks after its digits fails instead of reading them as zeros.
  bool StrictFields = false;
  // The portable twins of the vector paths, as TRunSettings::PortablePaths.
  bool PortablePaths = false;
};

// Reads the source once, on the calling thread. Raises TIoError, TReadFailure, TReadStopped.
// `levels` receives one column per column of the layout when options.Levels is set.
TStationTable ReadStationArrays(const std::string& path, const TReadOptions& options,
                                std::vector<TColumnValues>* levels, TConversionHost& host,
                                const std::atomic<bool>& stop);

// Where the levels of a station read before stand in its source.
struct TProfilePlace {
  std::uint64_t Offset = 0;  // of its first data record
  std::int64_t Line = 0;     // of its station record
  std::int32_t Levels = 0;
};

struct TProfileArrays {
  std::vector<TColumnValues> Columns;
  std::int64_t FieldNotices = 0;
};

// The levels of some stations of a table read before, from their offsets, in the order given:
// one column per column of the layout, the stations' levels one after another. Raises as
// ReadStationArrays.
TProfileArrays ReadProfileArrays(const std::string& path, int layoutIndex, bool strictFields,
                                 std::span<const TProfilePlace> places,
                                 const std::atomic<bool>& stop);

}  // namespace sondrix
