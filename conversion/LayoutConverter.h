#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "Coordinates.h"
#include "FieldSpec.h"
#include "SourceText.h"

namespace sondrix {

class TOdvSheetWriter;
class TConversionHost;

// What a layout is, apart from how it cuts its records.
struct TLayoutDescription {
  std::string_view Name;  // the station record's type code, "511"
  std::string_view Header;
};

enum class TWalkEnd { Completed, Stopped };

// What a run needs from a source layout.
class TLayoutConverter {
 public:
  virtual ~TLayoutConverter() = default;

  virtual bool AcceptsFirstLine(std::string_view firstLine) const = 0;

  // How much of a line this layout looks at: the run keeps no more of the first line.
  virtual std::size_t ColumnsRead() const { return std::string_view::npos; }

  // Header row, indicator shown, cruise label from the first line, source rewound.
  virtual void Start(std::string_view firstLine, TSourceText& source, TOdvSheetWriter& writer,
                     TConversionHost& host) = 0;

  // Converts the whole source from its first line; raises on the first line it cannot convert.
  // Looks at `stop` before every batch of rows (at most a buffer of the source) and ends early
  // once it is set.
  virtual TWalkEnd Walk(TSourceText& source, TOdvSheetWriter& writer, TConversionHost& host,
                        const std::atomic<bool>& stop) = 0;
};

// The station layouts read no column past this one (their widest record has 76), nor test a
// line's length beyond it: they keep no more of a line, so that a line of any length costs no
// memory beyond the source's buffer.
inline constexpr std::size_t StationLayoutColumns = 256;

// A column range of a record, named for the failures that point at it.
struct TRecordField {
  std::string_view Name;
  std::int32_t StartColumn;
  std::int32_t Width;

  std::string_view Text(std::string_view line) const {
    return ColumnText(line, StartColumn, Width);
  }
};

// The three fields of a position and how they combine.
struct TPositionFields {
  std::string_view Name;  // "latitude", for a failure of the arithmetic, blamed on both numbers
  TRecordField Degrees;
  TRecordField Minutes;
  TRecordField Hemisphere;
  TMinutesUnit Unit;
  char NegativeLetter;
};

[[noreturn]] void ThrowWrongTypeCode(std::string_view line, const TRecordField& field,
                                     std::string_view code);

// Raises TFieldError unless the field holds exactly `code`. Inline: every record is tested.
inline void RequireTypeCode(std::string_view line, const TRecordField& field,
                            std::string_view code) {
  if (field.Text(line) != code) ThrowWrongTypeCode(line, field, code);
}

// ParseInteger of the field, raising TFieldError where ParseInteger fails.
std::int32_t IntegerField(std::string_view line, const TRecordField& field);

// Short pieces written one after another at a place with room for them all, as the columns of a
// station part are: no std::string appends, whose bookkeeping cost layout 31 a tenth of its
// instructions (callgrind). Nothing is checked: the caller gives room for the most the pieces take.
class TPieceWriter {
 public:
  explicit TPieceWriter(char* out) : Start(out), End(out) {}

  void Put(std::string_view piece) {
    // Pieces of a few bytes: a loop kept inline instead of a call of memcpy.
    for (const char c : piece)
      *End++ = c;
  }
  void Put(char c) { *End++ = c; }
  // ColumnText(line, Start, Width): a copy of a size known to the compiler when the line reaches
  // that far, as station records do: layout 31 404 -> 389 million instructions (callgrind).
  template <std::size_t Column, std::size_t Width>
  void PutColumns(std::string_view line) {
    static_assert(Column >= 1 && Width >= 1);
    if (line.size() >= Column - 1 + Width) {
      std::memcpy(End, line.data() + (Column - 1), Width);
      End += Width;
    } else {
      Put(ColumnText(line, Column, Width));
    }
  }
  // PositionText of the fields, raising TFieldError for the field that fails it; takes at most
  // MaxPositionTextSize bytes.
  void PutPosition(std::string_view line, const TPositionFields& fields,
                   std::string_view decimalSeparator);

  std::string_view Text() const { return {Start, static_cast<std::size_t>(End - Start)}; }

 private:
  char* Start;
  char* End;
};

// The walk that both layouts share: a station record announces how many data records follow,
// and each data record becomes one row. A layout says how to read its two kinds of record.
//
// Where the file system reads at an offset, the walk cuts the source into chunks that begin at a
// station record and converts every other one on a second thread, into room of its own, while
// this thread converts the one before; the rows go out in the source's order. A chunk is the
// lines from the first station record at or after its first byte to the first station record at
// or after the next chunk's first byte: in a source that converts, both threads find the same
// boundary, and wherever they would not, the source fails before it. The target, the line of a
// failure and the rows before it are those of a walk on one thread.
class TStationLayoutConverter : public TLayoutConverter {
 public:
  void Start(std::string_view firstLine, TSourceText& source, TOdvSheetWriter& writer,
             TConversionHost& host) final;
  TWalkEnd Walk(TSourceText& source, TOdvSheetWriter& writer, TConversionHost& host,
                const std::atomic<bool>& stop) final;
  std::size_t ColumnsRead() const final { return StationLayoutColumns; }

  // Source bytes a chunk starts from: large enough that a hand-over is rare beside a chunk's work,
  // small enough that the rooms' rows stay in the second-level cache. Against 256 KiB, since the
  // waits spin: layout 31 in memory 986-1104 -> 1127-1207 MB/s, layout 511 1251-1383 ->
  // 1712-2023 MB/s (medians of 11); 64 and 512 KiB were slower.
  static constexpr std::size_t DefaultChunkSize = std::size_t{128} << 10;
  // Room for the rows of a chunk converted aside, in source bytes of the chunk; a chunk whose
  // rows take more is finished on this thread.
  static constexpr std::size_t RowRoomPerChunkByte = 8;
  // 0: the whole walk on this thread.
  void SetChunkSize(std::size_t bytes) { ChunkSize = bytes; }
  // The processors the run may use (AvailableProcessors by default): the walk takes a second
  // thread from two on, and with two the writer writes on this thread instead of its own.
  void SetProcessors(unsigned count) { Processors = count; }

  // The walk's steps one at a time, for a check of the whole source: each raises exactly what
  // the walk raises at that line, and writes nothing.
  // Checks a station record and returns the number of data records it announces.
  std::int64_t CheckStation(std::string_view line) {
    TPieceWriter stationPart(StationPart.get());
    return ReadStation(line, stationPart);
  }
  virtual void CheckDataRecord(std::string_view line) const = 0;
  // Where a check resumes after a problem: the station type code and a count that parses.
  virtual bool StartsStation(std::string_view line) const = 0;

 protected:
  // `dataRowRoom`: the most that PutDataRow writes after the row start.
  TStationLayoutConverter(std::string_view header, std::string decimalSeparator,
                          std::size_t dataRowRoom);

  const std::string& DecimalSeparator() const { return DecimalSeparator_; }

  // The first cells of every row, ending in a TAB.
  virtual void BuildCruiseLabel(std::string_view firstLine, std::string& cruiseLabel) const = 0;
  // Checks the station record, writes the station part of its rows and returns the number of data
  // records it announces. The part has room for StationColumnsRoom bytes of columns and two
  // positions. Called from two threads at once: it keeps nothing.
  virtual std::int64_t ReadStation(std::string_view line, TPieceWriter& stationPart) const = 0;
  static constexpr std::size_t StationColumnsRoom = 40;
  // Checks the data record and writes its row at `out`: `rowStart`, the cruise label and the
  // station part, then the record's cells and CR LF. `out` has room for rowStart.size() and the
  // constructor's `dataRowRoom`. Returns the row's end. Called from two threads at once.
  virtual char* PutDataRow(std::string_view line, std::string_view rowStart, char* out) const = 0;

  // Rows put by PutDataRows, and where they end.
  struct TRowBatch {
    std::int64_t Rows;
    char* End;
  };
  // PutDataRow of the next data records, at most `count` of them, one row after another from
  // `out` while the room before `outEnd` holds one more; it stops before a record that
  // ReadBufferedLines does not take or that PutDataRow would raise on, which the walk then takes
  // alone. A call a batch instead of three calls a row: the first thread's instructions for
  // layout 31 in memory 158 -> 127 million, with the cells inlined (callgrind).
  virtual TRowBatch PutDataRows(TSourceText& source, std::int64_t count, std::string_view rowStart,
                                char* out, const char* outEnd) const = 0;
  // PutDataRows of a layout whose data records pass `isDataRecord` and are cut by `TCells`.
  template <class TCells, class TIsDataRecord>
  static TRowBatch PutDataRowsWith(TSourceText& source, std::int64_t count,
                                   std::string_view rowStart, char* out, const char* outEnd,
                                   TIsDataRecord isDataRecord) {
    const std::size_t rowMost = rowStart.size() + TCells::MaxRowRestSize;
    std::int64_t rows = 0;
    source.ReadBufferedLines(StationLayoutColumns, [&](std::string_view line) {
      if (rows == count || static_cast<std::size_t>(outEnd - out) < rowMost ||
          !isDataRecord(line)) {
        return false;
      }
      out = TCells::PutRow(rowStart, line, out);
      ++rows;
      return true;
    });
    return {rows, out};
  }

 private:
  struct TRowStart;
  struct TChunkEnd;
  struct TAside;

  std::size_t StationPartRoom() const {
    return StationColumnsRoom + 2 * MaxPositionTextSize(DecimalSeparator_);
  }
  TRowStart NewRowStart() const;
  // Converts from the source's place until the first station record that starts at or after the
  // byte `chunkEnd`, which is left unread, or until the source ends or `stop` is set; `remaining`
  // data records of the station in `rowStart` come first. Rows go to `rows` (a writer, or room
  // aside) and, when `host` is given, step its progress.
  template <class TRows>
  TChunkEnd WalkChunk(TSourceText& source, std::uint64_t chunkEnd, std::int64_t remaining,
                      TRowStart& rowStart, TRows& rows, TConversionHost* host,
                      const std::atomic<bool>& stop) const;
  // The second thread's part: the chunk that `aside` names, into its room.
  void ConvertAside(TAside& aside) const;
  // The rest of the walk on this thread alone, from a station record.
  TWalkEnd WalkHere(TSourceText& source, TRowStart& rowStart, TOdvSheetWriter& writer,
                    TConversionHost& host, const std::atomic<bool>& stop) const;

  std::string_view Header;
  std::string DecimalSeparator_;
  std::size_t DataRowRoom;
  std::size_t ChunkSize = DefaultChunkSize;
  unsigned Processors;
  std::string CruiseLabel;
  std::unique_ptr<char[]> StationPart;  // for CheckStation
};

}  // namespace sondrix
