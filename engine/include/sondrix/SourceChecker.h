#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sondrix/LayoutCatalog.h"
#include "sondrix/OutputCatalog.h"

namespace sondrix {

class TFileSystem;
struct TStationRecord;

enum class TRecordKind { Station, Data };

enum class TProblemKind {
  UnknownFormat,       // the first line is not a station record of the layout
  WrongTypeCode,       // a record of another type, or an empty line, where one was expected
  NotAnInteger,        // a record count or year
  NotANumber,          // degrees or minutes of a position
  PositionOutOfRange,  // degrees and minutes that parse but make no position
  MissingDataRecords,  // a station record announcing more data records than follow
  NotConvertible,      // any other failure of the walk at this line
  // Checked for NetCDF: a field that decodes but that the file cannot store as a number, or a
  // date or time that does not exist. The record itself is sound, so the check goes on with the
  // next one.
  ValueNotStorable,
  // A notice, no problem: a field whose number Fortran's two blank modes read differently (a
  // blank after a digit, a field the line cuts short), converted with its blanks as zeros.
  BlanksReadAsZeros,
};

// Whether a conversion stops at the line, or goes on and only tells.
enum class TSeverity { Error, Notice };

// One line at which a conversion stops.
struct TSourceProblem {
  std::int64_t Line = 0;  // 1-based; the line count plus 1 when the source ends too early
  TSeverity Severity = TSeverity::Error;
  TRecordKind Record = TRecordKind::Station;  // what the line was read as
  TProblemKind Kind = TProblemKind::NotConvertible;
  // The field at fault; Field is empty and StartColumn 0 when no single field is.
  std::string_view Field;
  std::int32_t StartColumn = 0;
  std::int32_t Width = 0;
  std::string Text;           // the field as cut from the line
  std::string_view Expected;  // the type code that belongs there, for a wrong one
  // ValueNotStorable: "is not a number", "is not a month", ...; BlanksReadAsZeros: how it is read
  std::string Reason;
  std::int64_t LineLength = 0;  // of the line read; a field may lie past its end
  // The station a data record belongs to, when it matters: where it stands, how many data records
  // it announces, how many of them were found. For a station record after the announced data
  // records too, naming the station whose count it exceeds.
  std::int64_t StationLine = 0;
  std::int64_t Announced = 0;
  std::int64_t Found = 0;
  bool EndOfSource = false;  // MissingDataRecords: the source ended, no station record came
};

struct TCheckSummary {
  int LayoutIndex = 0;
  std::int64_t Problems = 0;  // errors
  std::int64_t Notices = 0;
  std::int64_t Lines = 0;
  std::int64_t Stations = 0;     // station records without a problem
  std::int64_t DataRecords = 0;  // data records without a problem: the rows a conversion writes
  bool UnknownFormat = false;
};

using TProblemReport = std::function<void(const TSourceProblem&)>;

// What a check sees besides its problems, for a host that indexes the source in the same walk
// (TCruiseIndex). The texts of a station are views into its line: valid during the call only.
class TCheckObserver {
 public:
  virtual ~TCheckObserver() = default;
  // The first line, once the layout is known, before anything else is reported.
  virtual void FirstLine(int layoutIndex, std::string_view line) = 0;
  // A station record without a problem: its line and the byte of the file it starts at.
  virtual void Station(std::int64_t line, std::uint64_t offset, const TStationRecord& station) = 0;
  // The data records without a problem that follow the last station reported, before the next
  // station or problem is reported.
  virtual void StationLevels(std::int64_t levels) = 0;
  // Asked before every station record; true ends the check there.
  virtual bool StopRequested() = 0;
};

// Lists every line at which a conversion of a source would stop, without writing anything, and
// the notices of fields converted with their blanks as zeros (Severity Notice). It
// drives the layout converter's own station and data-record tests, so a problem is exactly a
// failure of the walk: the first problem is the line a conversion with the same layout and
// decimal separator stops at, and a source without problems is one that converts. After a
// problem the check resumes at the next station record (type code and a count that parses).
// The source is read once, line by line, so memory does not grow with its size.
class TSourceChecker {
 public:
  // `files`: the POSIX file system when none.
  explicit TSourceChecker(std::string decimalSeparator, TFileSystem* files = nullptr,
                          const TLayoutCatalog& layouts = BuiltInLayouts());
  ~TSourceChecker();
  TSourceChecker(const TSourceChecker&) = delete;
  TSourceChecker& operator=(const TSourceChecker&) = delete;

  // The target format whose conversion the check answers for. NetCDF stores every field as a
  // number and every station's date as a time, so it also fails at texts the sheet copies as
  // they stand; the sheet, the default, fails at none of them.
  void CheckFor(TOutputKind output) { Output = output; }
  // Fields with blanks read as zeros are problems of a NetCDF check, as in a run with the same
  // setting, instead of notices.
  void SetStrictFields(bool strict) { StrictFields = strict; }

  // Reports each problem as it is found, in line order. Without a layout index the layout is
  // detected from the first line, as the command line's automatic choice does. Raises TIoError
  // when the source cannot be read; problems reported until then stand.
  TCheckSummary Check(const std::string& sourcePath, std::optional<int> layoutIndex,
                      const TProblemReport& report);
  // The same, telling `observer` of every station that decodes and asking it whether to stop.
  TCheckSummary Check(const std::string& sourcePath, std::optional<int> layoutIndex,
                      const TProblemReport& report, TCheckObserver* observer);

 private:
  std::string DecimalSeparator;
  TOutputKind Output = TOutputKind::OdvSheet;
  bool StrictFields = false;
  std::unique_ptr<TFileSystem> OwnFiles;
  TFileSystem& Files;
  const TLayoutCatalog& Layouts;
};

}  // namespace sondrix
