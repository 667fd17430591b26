#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sondrix/LayoutCatalog.h"
#include "sondrix/SourceChecker.h"

namespace sondrix {

class TFileSystem;
class TStationLayout;

// One station of a source, as the sheet labels it, and where to find it again.
struct TIndexedStation {
  std::int64_t Line = 0;     // 1-based line of the station record
  std::uint64_t Offset = 0;  // its first byte in the file
  std::string Station;       // "12-1 ", number and suffix as the sheet writes them
  std::string Date;          // "05/17/1987", mon/day/yr as the sheet writes it
  std::string Time;          // "14:30"
  double Longitude = 0.0;    // degrees east
  double Latitude = 0.0;     // degrees north
  std::string BottomDepth;   // the field as it stands
  std::int64_t Levels = 0;   // data records that decode: the station's rows in the sheet
};

// A problem as `--check` gives it, and a place to read its line from: the nearest station record
// before it whose offset is known (the first line when none is).
struct TIndexedProblem {
  TSourceProblem Problem;
  std::int64_t AnchorLine = 1;
  std::uint64_t AnchorOffset = 0;
};

// What the index has read so far.
struct TIndexProgress {
  int LayoutIndex = 0;      // known from the first batch on
  std::string Cruise;       // as TIndexSummary::Cruise
  std::uint64_t Bytes = 0;  // of the source passed
  std::uint64_t TotalBytes = 0;
  std::int64_t Stations = 0;
  std::int64_t Problems = 0;  // errors
  std::int64_t Notices = 0;
};

// A batch of stations and problems in line order, handed over as they are found; the spans live
// for the call only.
using TIndexBatchReport =
    std::function<void(std::span<const TIndexedStation> stations,
                       std::span<const TIndexedProblem> problems, const TIndexProgress& progress)>;

struct TIndexOptions {
  std::string DecimalSeparator = ".";
  std::optional<int> LayoutIndex{};  // detected from the first line when none
  // Stations a batch holds at most: large enough that handing over costs nothing beside the
  // reading, small enough that a view fills smoothly.
  std::size_t BatchStations = 512;
  // The index keeps the stations and problems itself (Stations(), Problems()); a host that
  // keeps the batches it is handed sets false, so the list is held once.
  bool Keep = true;
  // Problems kept and handed over at most; beyond them they are only counted, so a source that
  // is all problems costs bounded memory.
  std::size_t MaxProblems = 10000;
};

enum class TIndexEnd { Completed, Stopped };

struct TIndexSummary {
  TIndexEnd End = TIndexEnd::Completed;
  int LayoutIndex = 0;
  std::string Cruise;  // "XXXX-YYYY", code and suffix of the first line, as the sheet writes it
  std::int64_t Lines = 0;
  std::int64_t Stations = 0;
  std::int64_t DataRecords = 0;
  std::int64_t Problems = 0;  // errors, kept or not
  std::int64_t Notices = 0;   // kept or not
  bool UnknownFormat = false;
};

// A value of a data record's column at one level.
struct TProfileValue {
  std::int32_t Level = 0;  // 0-based data record of the station
  double Value = 0.0;
};

// The data records of one station, per column of the layout, blanks left out.
struct TProfile {
  std::vector<std::vector<TProfileValue>> Columns;
  std::int64_t Levels = 0;
  // Fields neither blank nor a number, left out.
  std::int64_t NotNumbers = 0;
};

// The stations of a source, found by the check's own walk (the layout's decoders, so a station is
// exactly one the conversion writes), with the problems `--check` lists. Holds the station list
// only: a station's levels are read again from the source, at its offset, when asked for.
class TCruiseIndex {
 public:
  // `files`: the POSIX file system when none.
  explicit TCruiseIndex(TFileSystem* files = nullptr,
                        const TLayoutCatalog& layouts = BuiltInLayouts());
  ~TCruiseIndex();
  TCruiseIndex(const TCruiseIndex&) = delete;
  TCruiseIndex& operator=(const TCruiseIndex&) = delete;

  // Reads the source once. Looks at `stop` before every station record and ends there once it
  // is set. Raises TIoError when the source cannot be read; what was handed over stands.
  TIndexSummary Build(const std::string& sourcePath, const TIndexOptions& options,
                      const std::atomic<bool>& stop, const TIndexBatchReport& report = {});

  const TIndexSummary& Summary() const { return Summary_; }
  const std::vector<TIndexedStation>& Stations() const { return Stations_; }
  const std::vector<TIndexedProblem>& Problems() const { return Problems_; }

  // The profile of a kept station. Raises std::out_of_range for an index that names none.
  TProfile ReadProfile(std::size_t stationIndex) const;

 private:
  std::unique_ptr<TFileSystem> OwnFiles;
  TFileSystem& Files;
  const TLayoutCatalog& Layouts;
  std::string SourcePath;
  TIndexSummary Summary_;
  std::vector<TIndexedStation> Stations_;
  std::vector<TIndexedProblem> Problems_;
};

// The profile of `station` of the source at `sourcePath` read with `layout`: its data records,
// from its offset on. Raises TIoError when the source cannot be read. Needs no index: a host that
// keeps the stations itself reads profiles from another thread than the one indexing.
TProfile ReadStationProfile(TFileSystem& files, const std::string& sourcePath,
                            const TStationLayout& layout, const TIndexedStation& station);

// The text of a problem's line, without its line end, cut to `most` bytes: read from its anchor
// on. Nothing when the line lies past the source's end.
std::optional<std::string> ReadProblemLine(TFileSystem& files, const std::string& sourcePath,
                                           const TIndexedProblem& problem, std::size_t most = 4096);

}  // namespace sondrix
