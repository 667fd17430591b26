#include "sondrix/SourceChecker.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "formats/netcdf/NetCdfLevelLineFor.h"
#include "formats/netcdf/NetCdfValues.h"
#include "layouts/StationLayout.h"
#include "port/FileSystem.h"
#include "sondrix/LayoutCatalog.h"
#include "source/SourceText.h"

namespace sondrix {

namespace {

TProblemKind ProblemKindOf(TFieldFault fault) {
  switch (fault) {
    case TFieldFault::WrongTypeCode:
      return TProblemKind::WrongTypeCode;
    case TFieldFault::NotAnInteger:
      return TProblemKind::NotAnInteger;
    case TFieldFault::NotANumber:
      return TProblemKind::NotANumber;
    case TFieldFault::OutOfRange:
      return TProblemKind::PositionOutOfRange;
    case TFieldFault::None:
      break;
  }
  return TProblemKind::NotConvertible;
}

// A problem of the field at `startColumn` of the line.
TSourceProblem FieldProblem(std::int64_t lineNumber, TRecordKind record, std::string_view line,
                            TProblemKind kind, std::string_view field, std::int32_t startColumn,
                            std::int32_t width, std::string text) {
  TSourceProblem problem;
  problem.Line = lineNumber;
  problem.Record = record;
  problem.LineLength = static_cast<std::int64_t>(line.size());
  problem.Kind = kind;
  problem.Field = field;
  problem.StartColumn = startColumn;
  problem.Width = width;
  problem.Text = std::move(text);
  return problem;
}

// The problem of a failed record, or none. Failures are values: a source with a problem on every
// line costs no unwinding.
std::optional<TSourceProblem> ProblemOf(const TFieldFailure& failure, std::int64_t lineNumber,
                                        TRecordKind record, std::string_view line) {
  if (!failure) return std::nullopt;
  TSourceProblem problem =
      FieldProblem(lineNumber, record, line, ProblemKindOf(failure.Fault), failure.Field,
                   failure.StartColumn, failure.Width, std::string(failure.Text));
  problem.Expected = failure.Expected;
  return problem;
}

TSourceProblem WithoutField(TSourceProblem problem) {
  problem.Field = {};
  problem.StartColumn = 0;
  problem.Width = 0;
  problem.Text.clear();
  problem.Expected = {};
  return problem;
}

// A station whose data records all passed, for naming it when a surplus data record follows;
// Line is 0 when there is none.
struct TStationSeen {
  std::int64_t Line = 0;
  std::int64_t Announced = 0;
};

TSourceProblem ValueProblemOf(const TNetCdfValueProblem& value, std::int64_t lineNumber,
                              TRecordKind record, std::string_view line,
                              TProblemKind kind = TProblemKind::ValueNotStorable) {
  TSourceProblem problem = FieldProblem(lineNumber, record, line, kind, value.Field,
                                        value.StartColumn, value.Width, value.Text);
  problem.Reason = value.Problem;
  if (kind == TProblemKind::BlanksReadAsZeros) problem.Severity = TSeverity::Notice;
  return problem;
}

}  // namespace

TSourceChecker::TSourceChecker(std::string decimalSeparator, TFileSystem* files,
                               const TLayoutCatalog& layouts)
    : DecimalSeparator(std::move(decimalSeparator)),
      OwnFiles(files != nullptr ? nullptr : std::make_unique<TPosixFileSystem>()),
      Files(files != nullptr ? *files : *OwnFiles),
      Layouts(layouts) {}

TSourceChecker::~TSourceChecker() = default;

TCheckSummary TSourceChecker::Check(const std::string& sourcePath, std::optional<int> layoutIndex,
                                    const TProblemReport& report) {
  return Check(sourcePath, layoutIndex, report, nullptr);
}

TCheckSummary TSourceChecker::Check(const std::string& sourcePath, std::optional<int> layoutIndex,
                                    const TProblemReport& report, TCheckObserver* observer) {
  TSourceText source(Files);
  source.Open(sourcePath);
  const bool empty = source.AtEnd();
  // Read once and walked as line 1, so the source needs no second pass: a pipe will do. Lines
  // are kept only as far as the layouts have columns, as in a conversion, so a long line costs
  // no memory.
  const std::string firstLine(source.ReadLineStart(StationLayoutColumns));

  TCheckSummary summary;
  summary.LayoutIndex = layoutIndex.value_or(Layouts.Detect(firstLine));
  const TStationLayout* const layout = Layouts.At(summary.LayoutIndex).Layout;
  if (observer != nullptr) observer->FirstLine(summary.LayoutIndex, firstLine);
  TStationRecord station;
  TLevelRecord level;
  const bool netCdf = Output == TOutputKind::NetCdf;
  const TLayoutDescription& description = layout->Description();
  const TNetCdfLevelLine levelLine = NetCdfLevelLineFor(description);
  TStationValues stationValues;
  std::array<double, MaxLevelColumns> levelValues{};
  // Read for every check: the sheet copies such fields too, and its readers take their blanks as
  // zeros. Refused only where the NetCDF run would refuse them.
  std::vector<TNetCdfValueProblem> noted;
  TFieldNotices notices{.Refuse = netCdf && StrictFields, .List = &noted};
  const auto checkStation = [&](std::string_view text) {
    return layout->DecodeStation(text, DecimalSeparator, station);
  };

  const auto reportProblem = [&](const TSourceProblem& problem) {
    ++summary.Problems;
    report(problem);
  };
  // The values of a record that decodes: its notices told, its problem (for NetCDF) returned.
  const auto readValues = [&](std::int64_t lineNumber, TRecordKind record, std::string_view text,
                              auto&& read) -> bool {
    noted.clear();
    const std::optional<TNetCdfValueProblem> value = read();
    for (const TNetCdfValueProblem& notice : noted) {
      ++summary.Notices;
      report(ValueProblemOf(notice, lineNumber, record, text, TProblemKind::BlanksReadAsZeros));
    }
    if (!value || !netCdf) return true;
    reportProblem(ValueProblemOf(*value, lineNumber, record, text));
    return false;
  };

  if (!layout->IsStationRecord(firstLine)) {
    // The station test names the type code and what stands there.
    TSourceProblem problem = ProblemOf(checkStation(firstLine), 1, TRecordKind::Station, firstLine)
                                 .value_or(TSourceProblem{});
    problem.Line = 1;
    problem.Kind = TProblemKind::UnknownFormat;
    summary.UnknownFormat = true;
    reportProblem(problem);
    while (!source.AtEnd())
      source.SkipLine();
    summary.Lines = empty ? 0 : source.LineNumber();
    return summary;
  }

  // The walk of TStationWalk, step by step: the end is tested only before a station
  // record, and a station's data records are read whether or not the source has them.
  std::string_view line = firstLine;
  std::uint64_t lineOffset = 0;  // where `line` starts in the file
  bool haveLine = true;          // `line` is still to be read as a station record
  bool resuming = false;         // after a problem: skip to the next line that starts a station
  bool pastEnd = false;          // a data record was read past the last line
  TStationSeen previous;
  for (;;) {
    if (!haveLine) {
      if (source.AtEnd()) break;
      lineOffset = source.Offset();
      line = source.ReadLineStart(StationLayoutColumns);
    }
    haveLine = false;
    if (observer != nullptr && observer->StopRequested()) break;
    const std::int64_t stationLine = source.LineNumber();
    if (resuming) {
      if (!layout->StartsStation(line)) continue;
      resuming = false;
    }

    if (std::optional<TSourceProblem> problem =
            ProblemOf(checkStation(line), stationLine, TRecordKind::Station, line)) {
      // A data record where the count of the station before had run out.
      if (previous.Line > 0 && problem->Kind == TProblemKind::WrongTypeCode &&
          !layout->DecodeLevel(line, level)) {
        problem->StationLine = previous.Line;
        problem->Announced = previous.Announced;
        problem->Found = previous.Announced;
      }
      reportProblem(*problem);
      previous = {};
      resuming = true;
      continue;
    }
    const std::int64_t announced = station.DataRecords;
    if (readValues(stationLine, TRecordKind::Station, line, [&] {
          return ReadStationValues(description, station, stationValues, notices);
        })) {
      ++summary.Stations;
    }
    if (observer != nullptr) observer->Station(stationLine, lineOffset, station);
    std::int64_t levels = 0;
    bool levelsTold = false;

    previous = TStationSeen{stationLine, announced};
    for (std::int64_t found = 0; found < announced; ++found) {
      const bool endOfSource = source.AtEnd();
      lineOffset = source.Offset();
      line = source.ReadLineStart(StationLayoutColumns);
      std::optional<TSourceProblem> problem =
          ProblemOf(layout->DecodeLevel(line, level), source.LineNumber(), TRecordKind::Data, line);
      // The NetCDF output's shortcut takes a line with neither a problem nor a notice, most
      // lines: 200 MiB of layout 511 checked for NetCDF 1.01 -> 0.29 s, for the sheet (which
      // reads values only for notices) 0.68 -> 0.29 s.
      if (!problem && (levelLine == nullptr || !levelLine(line, levelValues)) &&
          !readValues(source.LineNumber(), TRecordKind::Data, line,
                      [&] { return ReadLevelValues(description, level, levelValues, notices); })) {
        continue;
      }
      if (!problem) {
        ++summary.DataRecords;
        ++levels;
        continue;
      }
      if (observer != nullptr) observer->StationLevels(levels);
      levelsTold = true;
      // Past the end, or at the next station: the count announced more than there are.
      if (endOfSource || layout->IsStationRecord(line)) {
        problem->Kind = TProblemKind::MissingDataRecords;
        problem->StationLine = stationLine;
        problem->Announced = announced;
        problem->Found = found;
        problem->EndOfSource = endOfSource;
        // Past the end no field holds anything.
        if (endOfSource) problem = WithoutField(std::move(*problem));
      }
      reportProblem(*problem);
      previous = {};
      pastEnd = endOfSource;
      // A station record that came early is checked as one.
      haveLine = !endOfSource && layout->StartsStation(line);
      resuming = !haveLine;
      break;
    }
    if (observer != nullptr && !levelsTold) observer->StationLevels(levels);
    if (pastEnd) break;
  }
  summary.Lines = source.LineNumber() - (pastEnd ? 1 : 0);
  return summary;
}

}  // namespace sondrix
