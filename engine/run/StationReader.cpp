#include "sondrix/StationReader.h"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "core/ConversionError.h"
#include "formats/OutputFormat.h"
#include "formats/netcdf/NetCdfLevelLineFor.h"
#include "formats/netcdf/NetCdfValues.h"
#include "layouts/StationLayout.h"
#include "port/SystemFileSystem.h"
#include "run/StationWalk.h"
#include "sondrix/LayoutCatalog.h"
#include "sondrix/Utf8Text.h"
#include "source/SourceText.h"

namespace sondrix {

namespace {

// A value the arrays cannot hold, raised from the sink while the walk stands at its line.
struct TValueFailure {
  TNetCdfValueProblem Problem;
};

std::vector<TColumnValues> EmptyColumns(const TLayoutDescription& layout, std::size_t reserve) {
  std::vector<TColumnValues> columns(layout.Columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    columns[i].IsFloat = FitsFloat32(layout.Columns[i].Field);
    if (columns[i].IsFloat) {
      columns[i].Floats.reserve(reserve);
    } else {
      columns[i].Doubles.reserve(reserve);
    }
  }
  return columns;
}

void StoreLevel(std::vector<TColumnValues>& columns, std::span<const double> values) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].IsFloat) {
      columns[i].Floats.push_back(static_cast<float>(values[i]));
    } else {
      columns[i].Doubles.push_back(values[i]);
    }
  }
}

// The walk's records into the table: every station, and the levels' values where wanted.
class TArraySink final : public TRecordSink {
 public:
  TArraySink(const TLayoutEntry& layout, TSourceText& source, TStationTable& table,
             std::vector<TColumnValues>* levels, bool strictFields)
      : Layout(layout),
        LevelLine(NetCdfLevelLineFor(layout.Description(), source.CodePaths())),
        Source(source),
        Table(table),
        Levels(levels) {
    Notices.Refuse = strictFields;
  }
  std::int64_t FieldNotices() const { return Notices.Count; }

  void PutStation(const TStationRecord& station) override {
    TStationValues values;
    if (auto problem = ReadStationValues(Layout.Description(), station, values, Notices)) {
      throw TValueFailure{std::move(*problem)};
    }
    std::string name;
    name.reserve(station.StationNumber.size() + 1 + station.StationSuffix.size());
    name.append(station.StationNumber).append(1, '-').append(station.StationSuffix);
    name = Utf8Text(std::move(name));
    name.resize(Table.StationWidth, '\0');
    Table.Stations.insert(Table.Stations.end(), name.begin(), name.end());
    Table.Times.push_back(values.Time);
    Table.Latitudes.push_back(station.Latitude.Value());
    Table.Longitudes.push_back(station.Longitude.Value());
    Table.BottomDepths.push_back(values.BottomDepth);
    Table.RowSizes.push_back(0);
    // The walk is on one thread and has just read the station record.
    Table.Offsets.push_back(Source.Offset());
    Table.Lines.push_back(Source.LineNumber());
  }
  void ResumeStation(const TStationRecord& /*station*/) override {}
  void PutLevel(const TLevelRecord& level) override {
    if (Levels != nullptr) {
      std::array<double, MaxLevelColumns> values{};
      if (auto problem = ReadLevelValues(Layout.Description(), level, values, Notices)) {
        throw TValueFailure{std::move(*problem)};
      }
      StoreLevel(*Levels, values);
    }
    ++Table.RowSizes.back();
  }
  std::int64_t PutDataRecords(TSourceText& source, std::int64_t count) override {
    std::int64_t put = 0;
    std::array<double, MaxLevelColumns> values;  // a line read gives every column
    const TLayoutDescription& layout = Layout.Description();
    source.ReadBufferedLines(StationLayoutColumns, [&](std::string_view line) {
      if (put == count) return false;
      if (Levels == nullptr) {
        // Counted only: the values are read when asked for, and fail then.
        if (!Layout.Layout->IsDataRecord(line)) return false;
      } else {
        const bool read = LevelLine != nullptr ? LevelLine(line, values)
                                               : netcdf_lines::ReadLevelLine(layout, line, values);
        if (!read) return false;
        StoreLevel(*Levels, values);
      }
      ++put;
      return true;
    });
    Table.RowSizes.back() += static_cast<std::int32_t>(put);
    return put;
  }

 private:
  const TLayoutEntry& Layout;
  const TNetCdfLevelLine LevelLine;
  TSourceText& Source;
  TStationTable& Table;
  std::vector<TColumnValues>* Levels;
  TFieldNotices Notices;
};

// The walk's output: the sink, and nothing to open, write or close.
class TArrayOutput final : public TOutputFormat {
 public:
  explicit TArrayOutput(TArraySink& sink) : Sink(sink) {}
  void Open(const std::string& /*targetPath*/) override {}
  void Begin(const TStationLayout& /*layout*/, const TCruise& /*cruise*/) override {}
  TRecordSink& Records() override { return Sink; }
  void Close(bool /*sync*/) override {}
  void Discard() override {}

 private:
  TArraySink& Sink;
};

// The field that `fault`, a value problem or a record's failure, blames at `line`.
template <typename TFault>
TReadFailure FieldFailureAt(std::int64_t line, const TFault& fault, std::string message) {
  return {TReadFailure::TKind::WrongFormat,
          line,
          std::string(fault.Field),
          fault.StartColumn,
          fault.Width,
          std::move(message)};
}

TReadFailure ValueFailureAt(std::int64_t line, const TNetCdfValueProblem& problem) {
  return FieldFailureAt(line, problem, problem.Message());
}

// A record the layout could not decode, at `line`.
TReadFailure RecordFailureAt(std::int64_t line, const TKeptFailure& kept) {
  return FieldFailureAt(line, kept, kept.Description());
}

// Room for every line of the source as a level, counted first (a read of the source from the
// page cache, in whole buffers): a column that grew would be held twice for a moment. A pipe is
// read once, and its columns grow. False when nothing was counted.
bool ReserveRows(TSourceText& source, const TLayoutDescription& layout, TStationTable& table,
                 std::vector<TColumnValues>& levels) {
  std::size_t lines = 0;
  const bool counted = source.CanMove();
  if (counted) {
    lines =
        static_cast<std::size_t>(source.CountRemainingLines(TSourceText::DefaultCountBlockSize, 1));
  }
  levels = EmptyColumns(layout, lines);
  // Every line a station at the most: room that the stations do not fill is never touched.
  for (auto* values : {&table.Times, &table.Latitudes, &table.Longitudes, &table.BottomDepths})
    values->reserve(lines);
  table.RowSizes.reserve(lines);
  table.Offsets.reserve(lines);
  table.Lines.reserve(lines);
  table.Stations.reserve(lines * table.StationWidth);
  return counted;
}

}  // namespace

TStationTable ReadStationArrays(const std::string& path, const TReadOptions& options,
                                std::vector<TColumnValues>* levels, TConversionHost& host,
                                const std::atomic<bool>& stop) {
  TSystemFileSystem files;
  TSourceText source(files);
  source.SetCodePaths(options.PortablePaths ? TCodePaths::Portable : TCodePaths::Vector);
  source.Open(path);
  const bool empty = source.AtEnd();
  const std::string firstLine(empty ? std::string_view()
                                    : source.ReadLineStart(StationLayoutColumns));
  const TLayoutCatalog& layouts = BuiltInLayouts();
  const int layoutIndex =
      options.LayoutIndex != 0 ? options.LayoutIndex : layouts.Detect(firstLine);
  const TLayoutEntry& layout = layouts.At(layoutIndex);
  if (!layout.Layout->IsStationRecord(firstLine)) {
    throw TReadFailure{
        TReadFailure::TKind::UnknownFormat,
        1,
        {},
        0,
        0,
        "the first line is no station record of layout " + std::string(layout.Description().Name)};
  }
  const TCruise cruise = layout.Layout->DecodeCruise(firstLine);

  TStationTable table;
  table.LayoutIndex = layoutIndex;
  table.Cruise = Utf8Text(std::string(cruise.Code) + "-" + std::string(cruise.Suffix));
  const TLayoutDescription& description = layout.Description();
  table.StationWidth = static_cast<std::size_t>(std::max(description.StationNumber.Width, 0) + 1 +
                                                std::max(description.StationSuffix.Width, 0));
  const bool counted = levels != nullptr && ReserveRows(source, description, table, *levels);
  if (counted) {
    source.Rewind();
  } else if (!source.MoveTo(0)) {
    source.Rewind();
  }
  source.SetLineNumber(0);

  TArraySink sink(layout, source, table, levels, options.StrictFields);
  TArrayOutput output(sink);
  const TStationWalk walk(*layout.Layout, options.DecimalSeparator,
                          TWalkPlan{.ChunkSize = 0, .Processors = 1});
  TWalkResult result;
  try {
    result = walk.Run(source, output, host, stop);
  } catch (const TValueFailure& failure) {
    throw ValueFailureAt(source.LineNumber(), failure.Problem);
  }
  if (result.End == TWalkEnd::Stopped) throw TReadStopped{};
  if (result.End == TWalkEnd::WrongFormat) {
    throw RecordFailureAt(source.LineNumber(), result.Failure);
  }
  table.FieldNotices = sink.FieldNotices();
  return table;
}

TProfileArrays ReadProfileArrays(const std::string& path, int layoutIndex, bool strictFields,
                                 std::span<const TProfilePlace> places,
                                 const std::atomic<bool>& stop) {
  const TLayoutEntry& layout = BuiltInLayouts().At(layoutIndex);
  const TLayoutDescription& description = layout.Description();
  std::size_t total = 0;
  for (const TProfilePlace& place : places)
    total += static_cast<std::size_t>(std::max(place.Levels, 0));
  std::vector<TColumnValues> columns = EmptyColumns(description, total);
  TFieldNotices notices;
  notices.Refuse = strictFields;

  TSystemFileSystem files;
  TSourceText source(files);
  source.Open(path);
  TLevelRecord level;
  std::array<double, MaxLevelColumns> values{};
  for (const TProfilePlace& place : places) {
    if (stop.load(std::memory_order_relaxed)) throw TReadStopped{};
    if (!source.MoveTo(place.Offset)) {
      source.Rewind();
      if (!source.MoveTo(place.Offset)) {
        throw TReadFailure{TReadFailure::TKind::WrongFormat,
                           place.Line,
                           {},
                           0,
                           0,
                           "the source cannot be read at its stations' offsets"};
      }
    }
    source.SetLineNumber(place.Line);
    for (std::int32_t k = 0; k < place.Levels; ++k) {
      const std::string_view line = source.ReadLineStart(StationLayoutColumns);
      // The source changed since it was opened when its station's lines no longer decode.
      if (const TFieldFailure failure = layout.Layout->DecodeLevel(line, level)) {
        throw RecordFailureAt(source.LineNumber(), TKeptFailure(failure));
      }
      if (auto problem = ReadLevelValues(description, level, values, notices)) {
        throw ValueFailureAt(source.LineNumber(), *problem);
      }
      StoreLevel(columns, values);
    }
  }
  return {std::move(columns), notices.Count};
}

}  // namespace sondrix
