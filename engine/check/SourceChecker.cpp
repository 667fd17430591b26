#include "sondrix/SourceChecker.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/NoCopy.h"
#include "formats/netcdf/NetCdfLevelLineFor.h"
#include "formats/netcdf/NetCdfValues.h"
#include "layouts/StationLayout.h"
#include "port/FileSystem.h"
#include "port/SystemFileSystem.h"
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

// What a check answers for, besides its layout.
struct TCheckSettings {
  std::string_view DecimalSeparator;
  bool NetCdf = false;
  bool StrictFields = false;
};

// The walk of TStationWalk, step by step, reporting a problem where the walk would stop: the end
// is tested only before a station record, and a station's data records are read whether or not
// the source has them.
class TCheckWalk : private TNoCopy {
 public:
  TCheckWalk(TSourceText& source, const TStationLayout& layout, const TCheckSettings& settings,
             const TProblemReport& report, TCheckObserver* observer, TCheckSummary& summary)
      : Source(source),
        Layout(layout),
        Description(layout.Description()),
        DecimalSeparator(settings.DecimalSeparator),
        NetCdf(settings.NetCdf),
        LevelLine(NetCdfLevelLineFor(Description)),
        Notices{.Refuse = settings.NetCdf && settings.StrictFields, .List = &Noted},
        Report(report),
        Observer(observer),
        Summary(summary) {}

  // A first line that is no station record of the layout: its one problem, and the lines counted.
  void UnknownFormat(std::string_view firstLine, bool empty);
  // From the first line, a station record, to the end of the source or a stop.
  void Walk(std::string_view firstLine);

 private:
  // Where reading a station's data records left the walk.
  enum class TLevelsEnd { Complete, Resume, StationNext, PastEnd };

  TFieldFailure DecodeStation(std::string_view line) {
    return Layout.DecodeStation(line, DecimalSeparator, Station);
  }
  void ReportProblem(const TSourceProblem& problem) {
    ++Summary.Problems;
    Report(problem);
  }
  // The values of a record that decodes: its notices told, its problem (for NetCDF) reported.
  template <typename TRead>
  bool ReadValues(std::int64_t lineNumber, TRecordKind record, std::string_view text,
                  TRead&& read) {
    Noted.clear();
    const std::optional<TNetCdfValueProblem> value = read();
    for (const TNetCdfValueProblem& notice : Noted) {
      ++Summary.Notices;
      Report(ValueProblemOf(notice, lineNumber, record, text, TProblemKind::BlanksReadAsZeros));
    }
    if (!value || !NetCdf) return true;
    ReportProblem(ValueProblemOf(*value, lineNumber, record, text));
    return false;
  }
  // The station record at `line`, told to the observer; false after its problem.
  bool CheckStation(std::string_view line, std::int64_t stationLine, std::uint64_t offset);
  // A data record that decodes: false after its values' problem.
  bool CheckLevelValues(std::string_view line);
  // The data records the station announces; `line` and `lineOffset` are the last one read.
  TLevelsEnd CheckLevels(std::int64_t stationLine, std::string_view& line,
                         std::uint64_t& lineOffset);

  TSourceText& Source;
  const TStationLayout& Layout;
  const TLayoutDescription& Description;
  const std::string_view DecimalSeparator;
  const bool NetCdf;
  const TNetCdfLevelLine LevelLine;
  // Read for every check: the sheet copies such fields too, and its readers take their blanks as
  // zeros. Refused only where the NetCDF run would refuse them.
  std::vector<TNetCdfValueProblem> Noted;
  TFieldNotices Notices;
  const TProblemReport& Report;
  TCheckObserver* const Observer;
  TCheckSummary& Summary;
  TStationRecord Station;
  TLevelRecord Level;
  TStationValues StationValues;
  std::array<double, MaxLevelColumns> LevelValues{};
  TStationSeen Previous;
};

void TCheckWalk::UnknownFormat(std::string_view firstLine, bool empty) {
  // The station test names the type code and what stands there.
  TSourceProblem problem = ProblemOf(DecodeStation(firstLine), 1, TRecordKind::Station, firstLine)
                               .value_or(TSourceProblem{});
  problem.Line = 1;
  problem.Kind = TProblemKind::UnknownFormat;
  Summary.UnknownFormat = true;
  ReportProblem(problem);
  while (!Source.AtEnd())
    Source.SkipLine();
  Summary.Lines = empty ? 0 : Source.LineNumber();
}

void TCheckWalk::Walk(std::string_view line) {
  std::uint64_t lineOffset = 0;  // where `line` starts in the file
  bool haveLine = true;          // `line` is still to be read as a station record
  bool resuming = false;         // after a problem: skip to the next line that starts a station
  for (;;) {
    if (!haveLine) {
      if (Source.AtEnd()) break;
      lineOffset = Source.Offset();
      line = Source.ReadLineStart(StationLayoutColumns);
    }
    haveLine = false;
    if (Observer != nullptr && Observer->StopRequested()) break;
    const std::int64_t stationLine = Source.LineNumber();
    if (resuming) {
      if (!Layout.StartsStation(line)) continue;
      resuming = false;
    }
    if (!CheckStation(line, stationLine, lineOffset)) {
      resuming = true;
      continue;
    }
    const TLevelsEnd end = CheckLevels(stationLine, line, lineOffset);
    if (end == TLevelsEnd::PastEnd) {
      // The data record read past the last line is none.
      Summary.Lines = Source.LineNumber() - 1;
      return;
    }
    haveLine = end == TLevelsEnd::StationNext;
    resuming = end == TLevelsEnd::Resume;
  }
  Summary.Lines = Source.LineNumber();
}

bool TCheckWalk::CheckStation(std::string_view line, std::int64_t stationLine,
                              std::uint64_t offset) {
  if (std::optional<TSourceProblem> problem =
          ProblemOf(DecodeStation(line), stationLine, TRecordKind::Station, line)) {
    // A data record where the count of the station before had run out.
    if (Previous.Line > 0 && problem->Kind == TProblemKind::WrongTypeCode &&
        !Layout.DecodeLevel(line, Level)) {
      problem->StationLine = Previous.Line;
      problem->Announced = Previous.Announced;
      problem->Found = Previous.Announced;
    }
    ReportProblem(*problem);
    Previous = {};
    return false;
  }
  if (ReadValues(stationLine, TRecordKind::Station, line,
                 [&] { return ReadStationValues(Description, Station, StationValues, Notices); })) {
    ++Summary.Stations;
  }
  if (Observer != nullptr) Observer->Station(stationLine, offset, Station);
  Previous = TStationSeen{stationLine, Station.DataRecords};
  return true;
}

bool TCheckWalk::CheckLevelValues(std::string_view line) {
  // The NetCDF output's shortcut takes a line with neither a problem nor a notice, most lines:
  // 200 MiB of layout 511 checked for NetCDF 1.01 -> 0.29 s, for the sheet (which reads values
  // only for notices) 0.68 -> 0.29 s.
  if (LevelLine != nullptr && LevelLine(line, LevelValues)) return true;
  return ReadValues(Source.LineNumber(), TRecordKind::Data, line,
                    [&] { return ReadLevelValues(Description, Level, LevelValues, Notices); });
}

TCheckWalk::TLevelsEnd TCheckWalk::CheckLevels(std::int64_t stationLine, std::string_view& line,
                                               std::uint64_t& lineOffset) {
  const std::int64_t announced = Station.DataRecords;
  std::int64_t levels = 0;
  for (std::int64_t found = 0; found < announced; ++found) {
    const bool endOfSource = Source.AtEnd();
    lineOffset = Source.Offset();
    line = Source.ReadLineStart(StationLayoutColumns);
    std::optional<TSourceProblem> problem =
        ProblemOf(Layout.DecodeLevel(line, Level), Source.LineNumber(), TRecordKind::Data, line);
    if (!problem) {
      if (CheckLevelValues(line)) {
        ++Summary.DataRecords;
        ++levels;
      }
      continue;
    }
    if (Observer != nullptr) Observer->StationLevels(levels);
    // Past the end, or at the next station: the count announced more than there are.
    if (endOfSource || Layout.IsStationRecord(line)) {
      problem->Kind = TProblemKind::MissingDataRecords;
      problem->StationLine = stationLine;
      problem->Announced = announced;
      problem->Found = found;
      problem->EndOfSource = endOfSource;
      // Past the end no field holds anything.
      if (endOfSource) problem = WithoutField(std::move(*problem));
    }
    ReportProblem(*problem);
    Previous = {};
    if (endOfSource) return TLevelsEnd::PastEnd;
    // A station record that came early is checked as one.
    return Layout.StartsStation(line) ? TLevelsEnd::StationNext : TLevelsEnd::Resume;
  }
  if (Observer != nullptr) Observer->StationLevels(levels);
  return TLevelsEnd::Complete;
}

}  // namespace

TSourceChecker::TSourceChecker(std::string decimalSeparator, TFileSystem* files,
                               const TLayoutCatalog& layouts)
    : DecimalSeparator(std::move(decimalSeparator)),
      OwnFiles(files != nullptr ? nullptr : std::make_unique<TSystemFileSystem>()),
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
  const TStationLayout& layout = *Layouts.At(summary.LayoutIndex).Layout;
  if (observer != nullptr) observer->FirstLine(summary.LayoutIndex, firstLine);
  TCheckWalk walk(source, layout, {DecimalSeparator, Output == TOutputKind::NetCdf, StrictFields},
                  report, observer, summary);
  if (layout.IsStationRecord(firstLine)) {
    walk.Walk(firstLine);
  } else {
    walk.UnknownFormat(firstLine, empty);
  }
  return summary;
}

}  // namespace sondrix
