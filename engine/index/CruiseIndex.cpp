#include "sondrix/CruiseIndex.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "layouts/StationLayout.h"
#include "numbers/FieldNumber.h"
#include "port/FileSystem.h"
#include "port/SystemFileSystem.h"
#include "source/SourceText.h"

namespace sondrix {

namespace {

std::uint64_t FileSizeOf(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

TIndexedStation IndexedStation(std::int64_t line, std::uint64_t offset,
                               const TStationRecord& station) {
  TIndexedStation indexed;
  indexed.Line = line;
  indexed.Offset = offset;
  indexed.Station.reserve(station.StationNumber.size() + 1 + station.StationSuffix.size());
  indexed.Station += station.StationNumber;
  indexed.Station += '-';
  indexed.Station += station.StationSuffix;
  indexed.Date += station.Month;
  indexed.Date += '/';
  indexed.Date += station.Day;
  indexed.Date += '/';
  indexed.Date += station.Century;
  indexed.Date += station.Year;
  indexed.Time += station.Hour;
  indexed.Time += ':';
  indexed.Time += station.Minute;
  indexed.Longitude = station.Longitude.Value();
  indexed.Latitude = station.Latitude.Value();
  indexed.BottomDepth = station.BottomDepth;
  return indexed;
}

// The check's walk, kept as a station list and problems and handed over in batches.
class TIndexObserver final : public TCheckObserver {
 public:
  TIndexObserver(const TIndexOptions& options, const std::atomic<bool>& stop,
                 const TIndexBatchReport& report, std::uint64_t totalBytes, TIndexSummary& summary,
                 std::vector<TIndexedStation>& stations, std::vector<TIndexedProblem>& problems)
      : Options(options),
        Stop(stop),
        Report(report),
        Summary(summary),
        Stations(stations),
        Problems(problems) {
    Progress.TotalBytes = totalBytes;
  }

  void FirstLine(int layoutIndex, std::string_view line) override {
    const TCruise cruise = BuiltInOrGiven(layoutIndex).DecodeCruise(line);
    Summary.Cruise.assign(cruise.Code);
    Summary.Cruise += '-';
    Summary.Cruise += cruise.Suffix;
    Progress.LayoutIndex = layoutIndex;
    Progress.Cruise = Summary.Cruise;
  }

  void Station(std::int64_t line, std::uint64_t offset, const TStationRecord& station) override {
    if (Batch.size() >= Options.BatchStations) HandOver();
    Batch.push_back(IndexedStation(line, offset, station));
    Anchor = {line, offset};
    Progress.Bytes = offset;
    ++Progress.Stations;
  }

  void StationLevels(std::int64_t levels) override { Batch.back().Levels = levels; }

  bool StopRequested() override { return Stop.load(std::memory_order_relaxed); }

  void Problem(const TSourceProblem& problem) {
    ++(problem.Severity == TSeverity::Notice ? Progress.Notices : Progress.Problems);
    if (Kept >= Options.MaxProblems) return;
    ++Kept;
    ProblemBatch.push_back({problem, Anchor.first, Anchor.second});
  }

  void HandOver() {
    if (Report && (!Batch.empty() || !ProblemBatch.empty())) Report(Batch, ProblemBatch, Progress);
    if (Options.Keep) {
      Stations.insert(Stations.end(), std::make_move_iterator(Batch.begin()),
                      std::make_move_iterator(Batch.end()));
      Problems.insert(Problems.end(), std::make_move_iterator(ProblemBatch.begin()),
                      std::make_move_iterator(ProblemBatch.end()));
    }
    Batch.clear();
    ProblemBatch.clear();
  }

  // The layouts are the index's: set before the walk.
  const TLayoutCatalog* Layouts = nullptr;
  TIndexProgress Progress;

 private:
  const TStationLayout& BuiltInOrGiven(int layoutIndex) const {
    return *Layouts->At(layoutIndex).Layout;
  }

  const TIndexOptions& Options;
  const std::atomic<bool>& Stop;
  const TIndexBatchReport& Report;
  TIndexSummary& Summary;
  std::vector<TIndexedStation>& Stations;
  std::vector<TIndexedProblem>& Problems;
  std::vector<TIndexedStation> Batch;
  std::vector<TIndexedProblem> ProblemBatch;
  std::pair<std::int64_t, std::uint64_t> Anchor{1, 0};
  std::size_t Kept = 0;
};

// The source at the start of line `line`, which starts at `offset`: moved there where the file
// allows, else read up to it line by line (a pipe).
void GoToLine(TSourceText& source, std::int64_t line, std::uint64_t offset) {
  if (source.MoveTo(offset)) {
    source.SetLineNumber(line - 1);
    return;
  }
  while (source.LineNumber() < line - 1 && !source.AtEnd())
    source.SkipLine();
}

}  // namespace

TCruiseIndex::TCruiseIndex(TFileSystem* files, const TLayoutCatalog& layouts)
    : OwnFiles(files != nullptr ? nullptr : std::make_unique<TSystemFileSystem>()),
      Files(files != nullptr ? *files : *OwnFiles),
      Layouts(layouts) {}

TCruiseIndex::~TCruiseIndex() = default;

TIndexSummary TCruiseIndex::Build(const std::string& sourcePath, const TIndexOptions& options,
                                  const std::atomic<bool>& stop, const TIndexBatchReport& report) {
  SourcePath = sourcePath;
  Summary_ = {};
  Stations_.clear();
  Problems_.clear();
  TIndexObserver observer(options, stop, report, FileSizeOf(sourcePath), Summary_, Stations_,
                          Problems_);
  observer.Layouts = &Layouts;
  TSourceChecker checker(options.DecimalSeparator, &Files, Layouts);
  const TCheckSummary check = checker.Check(
      sourcePath, options.LayoutIndex,
      [&observer](const TSourceProblem& problem) { observer.Problem(problem); }, &observer);
  observer.Progress.Bytes = observer.Progress.TotalBytes;
  observer.HandOver();
  Summary_.End = stop.load(std::memory_order_relaxed) ? TIndexEnd::Stopped : TIndexEnd::Completed;
  Summary_.LayoutIndex = check.LayoutIndex;
  Summary_.Lines = check.Lines;
  Summary_.Stations = check.Stations;
  Summary_.DataRecords = check.DataRecords;
  Summary_.Problems = check.Problems;
  Summary_.Notices = check.Notices;
  Summary_.UnknownFormat = check.UnknownFormat;
  return Summary_;
}

TProfile TCruiseIndex::ReadProfile(std::size_t stationIndex) const {
  if (stationIndex >= Stations_.size()) throw std::out_of_range("no such station");
  return ReadStationProfile(Files, SourcePath, *Layouts.At(Summary_.LayoutIndex).Layout,
                            Stations_[stationIndex]);
}

TProfile ReadStationProfile(TFileSystem& files, const std::string& sourcePath,
                            const TStationLayout& layout, const TIndexedStation& station) {
  const std::span<const TColumn> columns = layout.Description().Columns;
  TProfile profile;
  profile.Columns.resize(columns.size());
  TSourceText source(files);
  source.Open(sourcePath);
  GoToLine(source, station.Line, station.Offset);
  source.SkipLine();  // the station record
  TLevelRecord level;
  for (std::int64_t i = 0; i < station.Levels && !source.AtEnd(); ++i) {
    // The index counted these records as decoding; a file changed since shows what it holds now.
    if (layout.DecodeLevel(source.ReadLineStart(StationLayoutColumns), level)) break;
    ++profile.Levels;
    for (std::size_t c = 0; c < level.Count; ++c) {
      if (level.Values[c].IsBlank) continue;
      // The number the NetCDF output stores; a field without a digit holds nothing.
      const TFieldNumber number = ReadFieldNumber(level.Values[c].Text, columns[c].Field);
      if (number.Kind == TFieldNumberKind::Number) {
        profile.Columns[c].push_back({static_cast<std::int32_t>(i), number.Value});
      } else if (number.Kind == TFieldNumberKind::Invalid) {
        ++profile.NotNumbers;
      }
    }
  }
  return profile;
}

std::optional<std::string> ReadProblemLine(TFileSystem& files, const std::string& sourcePath,
                                           const TIndexedProblem& problem, std::size_t most) {
  TSourceText source(files);
  source.Open(sourcePath);
  GoToLine(source, problem.AnchorLine, problem.AnchorOffset);
  while (source.LineNumber() < problem.Problem.Line - 1 && !source.AtEnd())
    source.SkipLine();
  if (source.AtEnd()) return std::nullopt;
  return std::string(source.ReadLineStart(most));
}

}  // namespace sondrix
