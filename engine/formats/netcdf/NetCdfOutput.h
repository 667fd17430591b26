#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ConversionError.h"
#include "formats/OutputFormat.h"
#include "formats/netcdf/ChunkCoder.h"
#include "formats/netcdf/NetCdfLines.h"
#include "formats/netcdf/NetCdfValues.h"
#include "sondrix/IoError.h"

namespace sondrix {

class TFileSystem;

// A field that the NetCDF output cannot store as a number, or a station's impossible date or
// time. Raised from the output's record sink while the walk stands at the field's line: the run
// reports it at that line and removes the target.
class TNetCdfValueError : public TConversionError {
 public:
  explicit TNetCdfValueError(const TNetCdfValueProblem& problem);

  std::string Field;  // "Temperature", "month", ...
  std::int32_t StartColumn;
  std::int32_t Width;
  std::string Text;     // the field as it stands in the line
  std::string Message;  // what() in whole: a NUL in the field ends what() there
  TNetCdfValueProblem Problem;
};

// Global attributes as NAME=VALUE pairs, in the order given.
using TGlobalAttributes = std::vector<std::pair<std::string, std::string>>;

struct TNetCdfSettings {
  // Deflate level of every variable, after the shuffle filter; see NETCDF.md for the measurement.
  static constexpr int DefaultDeflateLevel = 1;

  std::string SourceName;        // the source's file name, for `source`, `history`, `title`
  TGlobalAttributes Attributes;  // added to the output's own, or replacing them by name
  std::chrono::system_clock::time_point Created = std::chrono::system_clock::now();
  int DeflateLevel = DefaultDeflateLevel;
  // Threads that shuffle and deflate the chunks: by default the processors the run may use, none
  // with one (the walk's thread then packs them).
  std::optional<unsigned> PackThreads;
  // The layout's shortcut to the values of its data records, if it has one.
  TNetCdfLevelLine LevelLine = nullptr;
  // The source's size, where known: chunks no larger than its records can fill.
  std::optional<std::uint64_t> SourceBytes;
  // Fields with a note (TFieldNote) stop the run as fields that are no number do.
  bool StrictFields = false;
  // What deflates the chunks of numbers.
  TChunkCoder Coder = DefaultChunkCoder;
};

// The fill value of every variable that may have blanks: numbers, which clients that average or
// compare values take as missing where they would carry a NaN through (NCO's means), and which
// HDF5 holds as the datasets' fill too. libnetcdf's defaults, far beyond any field of the layouts.
inline constexpr float NetCdfFloatFill = 9.9692099683868690e+36f;
inline constexpr double NetCdfDoubleFill = 9.9692099683868690e+36;

// A variable's text attributes as NAME=VALUE pairs, in the file's order.
using TNetCdfAttributes = std::vector<std::pair<std::string, std::string>>;

// The variable of a layout's column in the file, as the output defines it; readers that present a
// source as the file would take the same names and meanings.
struct TNetCdfLevelVariable {
  std::string Name;               // "depth" for the first column, else its name in lower case
  std::string_view StandardName;  // empty where the column could be more than one quantity
  std::string_view Units;         // empty where UDUNITS-2 does not read the layout's unit alike
  bool IsFloat = false;           // float32, else double (FitsFloat32)
  // Every text attribute: names, units, the column's own name and unit, what it shares.
  TNetCdfAttributes Attributes;
  // Its quality flags' variable, bytes along obs: the text attributes, and flag_values
  // (NetCdfFlagValues) beside them.
  std::string FlagName;
  TNetCdfAttributes FlagAttributes;
};

// The flags' values, 0 to 9 of the SeaDataNet scheme (L20), as flag_meanings names them. Every
// value the file holds is 0, no quality control: the source carries no flags.
inline constexpr std::array<std::int8_t, 10> NetCdfFlagValues{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// The variables of the layout's columns, in its order.
std::vector<TNetCdfLevelVariable> NetCdfLevelVariables(const TLayoutDescription& layout);

// The extents of a file's profiles, of at least one.
struct TNetCdfExtents {
  double LatitudeMin = 0;
  double LatitudeMax = 0;
  double LongitudeMin = 0;
  double LongitudeMax = 0;
  std::int64_t TimeMin = 0;  // seconds since 1970 UTC
  std::int64_t TimeMax = 0;
};

// The global attributes of the extents in text: the time coverage and the bounds in WKT.
TNetCdfAttributes NetCdfExtentAttributes(const TNetCdfExtents& extents);

// The global attributes that depend on the layout alone, in the file's order.
TNetCdfAttributes NetCdfFixedGlobalAttributes(const TLayoutDescription& layout);

// The failure a call of libnetcdf or HDF5 that returned `status` stands for, `errnoValue` being
// errno after it.
TIoError NetCdfFailure(int status, int errnoValue, const std::string& path);

// A NetCDF-4 file of CF-1.8 profiles in a contiguous ragged array: one profile per station, in
// source order, its levels the station's data records. Values are the numbers the fields stand
// for (ReadFieldNumber), blanks the fill value. A second thread of the walk decodes the numbers of
// its chunks into a chunk sink of its own.
class TNetCdfOutput final : public TOutputFormat, public TOutputSchedule {
 public:
  // The target's path is claimed and removed through `files`; libnetcdf writes it.
  TNetCdfOutput(TFileSystem& files, TNetCdfSettings settings);
  ~TNetCdfOutput() override;

  void Open(const std::string& targetPath) override;
  void Begin(const TStationLayout& layout, const TCruise& cruise) override;
  TRecordSink& Records() override;
  std::unique_ptr<TChunkSink> NewChunkSink(std::size_t sourceBytes) override;
  void WriteOut(const TChunkSink* chunk) override;
  void Close(bool sync) override;
  void Discard() override;
  unsigned BusyThreads() const override;
  std::int64_t FieldNotices() const override;
  TOutputSchedule* Schedule() override { return this; }
  // The walk's threads keep the processors busy: they compress the chunks in their waits
  // (HelpOnce), and the packer starts no threads of its own.
  void SetWritesAtOnce(bool atOnce) override;
  bool HelpOnce() override;
  // Larger than the sheet's: each chunk a thread walks costs the first thread a copy of its
  // columns and a hand-over, and its levels go on into buffers of 256 KiB a column anyway.
  std::size_t WalkChunkSize() const override { return std::size_t{512} << 10; }

 private:
  class TWriter;
  // libnetcdf and HDF5 keep state of their own for the whole process and are not safe from two
  // threads at once: a file is written under this hold from Open to its Close or Discard, so
  // files converted side by side go through the libraries one after the other. Released after
  // the writer is gone, whose destruction still closes the file.
  std::unique_lock<std::mutex> LibraryHold;
  std::unique_ptr<TWriter> Writer;
};

}  // namespace sondrix
