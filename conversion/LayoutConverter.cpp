#include "LayoutConverter.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <limits>
#include <span>
#include <utility>

#include "ConversionError.h"
#include "ConversionHost.h"
#include "OdvSheetWriter.h"
#include "ParseNumber.h"
#include "SourceText.h"
#include "WorkerThread.h"

namespace sondrix {

void ThrowWrongTypeCode(std::string_view line, const TRecordField& field, std::string_view code) {
  throw TFieldError(TFieldFault::WrongTypeCode, field.Name, field.StartColumn, field.Width,
                    field.Text(line), code);
}

namespace {

// BlankDigitsValue (or `value` of the same kind) of the field, when the line holds all of it and
// the 8 bytes that end with it; NotBlankDigits otherwise.
template <std::uint32_t (*Value)(std::uint64_t, std::size_t) = BlankDigitsValue>
std::uint32_t BlankDigitsField(std::string_view line, std::int32_t startColumn,
                               std::int32_t width) {
  const std::int64_t end = std::int64_t{startColumn} - 1 + width;
  if (startColumn < 1 || width < 1 || width > 8 || end < 8 ||
      end > static_cast<std::int64_t>(line.size())) {
    return NotBlankDigits;
  }
  std::uint64_t lastEight;
  std::memcpy(&lastEight, line.data() + (end - 8), sizeof lastEight);
  return Value(lastEight, static_cast<std::size_t>(width));
}

std::uint32_t BlankDigitsField(std::string_view line, const TRecordField& field) {
  return BlankDigitsField(line, field.StartColumn, field.Width);
}

// The degrees and the minutes of a position whose two fields lie side by side and hold digits
// alone, as one field: false for any other.
bool DigitPosition(std::string_view line, const TPositionFields& fields, std::uint32_t& degrees,
                   std::uint32_t& minutes) {
  if (fields.Minutes.StartColumn != fields.Degrees.StartColumn + fields.Degrees.Width) return false;
  const std::uint32_t both = BlankDigitsField<DigitsValue>(
      line, fields.Degrees.StartColumn, fields.Degrees.Width + fields.Minutes.Width);
  if (both == NotBlankDigits) return false;
  // Divisions by constants, which need no divide instruction.
  switch (fields.Minutes.Width) {
    case 2:
      degrees = both / 100;
      minutes = both % 100;
      return true;
    case 3:
      degrees = both / 1000;
      minutes = both % 1000;
      return true;
    default:
      return false;
  }
}

}  // namespace

std::int32_t IntegerField(std::string_view line, const TRecordField& field) {
  // Fields of eight digits at most: below 2^31.
  if (const std::uint32_t value = BlankDigitsField(line, field); value != NotBlankDigits)
    return static_cast<std::int32_t>(value);
  const std::string_view text = field.Text(line);
  if (const auto value = TryParseInteger(text)) return *value;
  throw TFieldError(TFieldFault::NotAnInteger, field.Name, field.StartColumn, field.Width, text);
}

void TPieceWriter::PutPosition(std::string_view line, const TPositionFields& fields,
                               std::string_view decimalSeparator) {
  // Digit fields, as in nearly every station record, straight to the thousandths.
  constexpr std::uint32_t DigitLimit = 1'000'000;
  std::uint32_t degreeDigits;
  std::uint32_t minuteDigits;
  if (!DigitPosition(line, fields, degreeDigits, minuteDigits)) {
    degreeDigits = BlankDigitsField(line, fields.Degrees);
    minuteDigits = BlankDigitsField(line, fields.Minutes);
  }
  // NotBlankDigits is above the limit too.
  if (degreeDigits < DigitLimit && minuteDigits < DigitLimit) {
    const std::int64_t n = DigitPositionThousandths(degreeDigits, minuteDigits, fields.Unit);
    // The hemisphere letter, 0 when the line ends before it, and the sign applied without
    // branches: hemispheres change from station to station, and a station record may end before
    // its letter.
    assert(fields.Hemisphere.Width == 1 && fields.Hemisphere.StartColumn >= 1);
    const auto column = static_cast<std::size_t>(fields.Hemisphere.StartColumn - 1);
    const char letter = static_cast<char>(line[std::min(column, line.size() - 1)] &
                                          -static_cast<int>(column < line.size()));
    const std::int64_t negative =
        IsNegativeHemisphere(std::string_view(&letter, 1), fields.NegativeLetter) ? 1 : 0;
    End = PutThousandths(End, (n ^ -negative) + negative, decimalSeparator);
    return;
  }
  const std::string_view degrees = fields.Degrees.Text(line);
  const std::string_view minutes = fields.Minutes.Text(line);
  try {
    End = PutPositionText(End, degrees, minutes, fields.Unit, fields.Hemisphere.Text(line),
                          fields.NegativeLetter, decimalSeparator);
  } catch (const TConversionError&) {
    // Only now find out which field it was, in the order PositionText reads them.
    for (const TRecordField* field : {&fields.Minutes, &fields.Degrees}) {
      const std::string_view fieldText = field->Text(line);
      if (!TryParseReal(fieldText, decimalSeparator)) {
        throw TFieldError(TFieldFault::NotANumber, field->Name, field->StartColumn, field->Width,
                          fieldText);
      }
    }
    // Both are numbers, but not the position they make; the two fields lie side by side.
    const std::int32_t first = std::min(fields.Degrees.StartColumn, fields.Minutes.StartColumn);
    const std::int32_t last = std::max(fields.Degrees.StartColumn + fields.Degrees.Width,
                                       fields.Minutes.StartColumn + fields.Minutes.Width);
    throw TFieldError(TFieldFault::OutOfRange, fields.Name, first, last - first,
                      ColumnText(line, first, last - first));
  }
}

TStationLayoutConverter::TStationLayoutConverter(std::string_view header,
                                                 std::string decimalSeparator,
                                                 std::size_t dataRowRoom)
    : Header(header),
      DecimalSeparator_(std::move(decimalSeparator)),
      DataRowRoom(dataRowRoom),
      Processors(AvailableProcessors()),
      StationPart(std::make_unique_for_overwrite<char[]>(StationPartRoom())) {}

void TStationLayoutConverter::Start(std::string_view firstLine, TSourceText& source,
                                    TOdvSheetWriter& writer, TConversionHost& host) {
  writer.WriteHeader(Header);
  host.SetProgressVisible(true);
  CruiseLabel.clear();
  BuildCruiseLabel(firstLine, CruiseLabel);
  source.Rewind();
}

// The cruise label and the station part joined once a station: one copy a row instead of two,
// 3 % of layout 31's instructions (callgrind). One for each thread.
struct TStationLayoutConverter::TRowStart {
  std::unique_ptr<char[]> Bytes;
  std::size_t Size = 0;

  std::string_view Text() const { return {Bytes.get(), Size}; }
};

TStationLayoutConverter::TRowStart TStationLayoutConverter::NewRowStart() const {
  TRowStart rowStart{std::make_unique_for_overwrite<char[]>(CruiseLabel.size() + StationPartRoom()),
                     CruiseLabel.size()};
  std::memcpy(rowStart.Bytes.get(), CruiseLabel.data(), CruiseLabel.size());
  return rowStart;
}

struct TStationLayoutConverter::TChunkEnd {
  enum class TKind {
    NextChunk,  // at the next chunk's first station record, left unread
    SourceEnd,
    Stopped,
    OutOfRoom,  // at a data record that the rows' room no longer holds, left unread
  };
  TKind Kind;
  std::int64_t Remaining = 0;  // OutOfRoom: the station's data records still to come
};

template <class TRows>
TStationLayoutConverter::TChunkEnd TStationLayoutConverter::WalkChunk(
    TSourceText& source, std::uint64_t chunkEnd, std::int64_t remaining, TRowStart& rowStart,
    TRows& rows, TConversionHost* host, const std::atomic<bool>& stop) const {
  using TKind = TChunkEnd::TKind;
  // Relaxed: the flag carries no data, and a row more or less before the stop is harmless.
  const auto stopped = [&stop] { return stop.load(std::memory_order_relaxed); };
  for (;;) {
    if (remaining <= 0) {
      if (source.AtEnd()) return {TKind::SourceEnd};
      if (stopped()) return {TKind::Stopped};
      const std::uint64_t offset = source.Offset();
      const std::string_view line = source.ReadLineStart(StationLayoutColumns);
      if (offset >= chunkEnd && AcceptsFirstLine(line)) {
        // Where the next chunk starts: it is read again there.
        source.MoveTo(offset);
        source.SetLineNumber(source.LineNumber() - 1);
        return {TKind::NextChunk};
      }
      TPieceWriter stationPart(rowStart.Bytes.get() + CruiseLabel.size());
      remaining = ReadStation(line, stationPart);
      assert(stationPart.Text().size() <= StationPartRoom());
      rowStart.Size = CruiseLabel.size() + stationPart.Text().size();
      continue;
    }
    if (stopped()) return {TKind::Stopped};
    if (const std::span<char> room = rows.FreeRoom(); !room.empty()) {
      const TRowBatch batch =
          PutDataRows(source, remaining, rowStart.Text(), room.data(), room.data() + room.size());
      if (batch.Rows > 0) {
        rows.EndRows(batch.End, batch.Rows);
        remaining -= batch.Rows;
        if (host != nullptr) host->StepProgressBy(batch.Rows);
        continue;
      }
    }
    // A row that the batch left: one line at a time, also to raise its failure.
    char* const out = rows.RowSpace(rowStart.Size + DataRowRoom);
    if (out == nullptr) return {TKind::OutOfRoom, remaining};
    rows.EndRow(out, PutDataRow(source.ReadLineStart(StationLayoutColumns), rowStart.Text(), out));
    --remaining;
    if (host != nullptr) host->StepProgress();
  }
}

namespace {

// The rows of a chunk converted aside, in room of their own that the writer writes out as it
// stands.
class TRowRoom {
 public:
  explicit TRowRoom(std::size_t capacity)
      : Storage(std::make_unique_for_overwrite<char[]>(capacity)), Capacity(capacity) {}

  char* RowSpace(std::size_t most) {
    return most <= Capacity - Used ? Storage.get() + Used : nullptr;
  }
  void EndRow(const char*, const char* end) {
    Used = static_cast<std::size_t>(end - Storage.get());
    ++RowCount_;
  }
  std::span<char> FreeRoom() { return {Storage.get() + Used, Capacity - Used}; }
  void EndRows(const char* end, std::int64_t rows) {
    Used = static_cast<std::size_t>(end - Storage.get());
    RowCount_ += rows;
  }
  void Clear() {
    Used = 0;
    RowCount_ = 0;
  }
  std::span<const char> Rows() const { return {Storage.get(), Used}; }
  // Also the rows before a failure, which go out and count as this thread's would.
  std::int64_t RowCount() const { return RowCount_; }

 private:
  std::unique_ptr<char[]> Storage;
  std::size_t Capacity;
  std::size_t Used = 0;
  std::int64_t RowCount_ = 0;
};

}  // namespace

// What the two threads share: the second one's reader, room and result, and which chunk it does.
struct TStationLayoutConverter::TAside {
  TAside(const TStationLayoutConverter& converter, const TSourceText& source, std::size_t room)
      : Source(source.FileSystem()),
        RowStart(converter.NewRowStart()),
        Rooms{TRowRoom(room), TRowRoom(room)} {
    Source.ReadFileOf(source);
  }

  // Chunks 1, 3, 5... come here; two rooms take turns, one being filled while the writer writes
  // the other.
  TRowRoom& RoomOf(std::uint64_t chunk) { return Rooms[(chunk >> 1) & 1]; }

  TSourceText Source;
  TRowStart RowStart;
  TRowRoom Rooms[2];
  std::uint64_t ChunkStart = 0;  // the chunk's first byte
  std::uint64_t ChunkEnd = 0;    // the next chunk's
  TRowRoom* Room = nullptr;
  std::atomic<bool> Abandon{false};

  // The result, read once the run is done.
  bool BeyondEnd = false;       // no station record from ChunkStart on
  bool Empty = false;           // no station record from ChunkStart to ChunkEnd
  std::uint64_t FirstLine = 0;  // where the chunk's first station record starts
  TChunkEnd End{TChunkEnd::TKind::Stopped};
  std::exception_ptr Failure;    // at line Lines of the chunk
  std::int64_t Lines = 0;        // lines the chunk read, the last failed one too
  std::uint64_t StopOffset = 0;  // NextChunk, OutOfRoom: where the rest starts
};

void TStationLayoutConverter::ConvertAside(TAside& aside) const {
  TSourceText& source = aside.Source;
  aside.BeyondEnd = false;
  aside.Empty = false;
  aside.Failure = nullptr;
  aside.End = {TChunkEnd::TKind::Stopped};
  aside.Room->Clear();
  try {
    // The first line that starts at or after ChunkStart: past the line holding the byte before.
    source.MoveTo(aside.ChunkStart - 1);
    if (!source.AtEnd()) source.SkipLine();
    for (;;) {
      if (source.AtEnd()) {
        aside.BeyondEnd = true;
        return;
      }
      if (source.Offset() >= aside.ChunkEnd) {
        // No station record starts in the chunk (one station of many records): the chunk before
        // runs on into the next one, and this one is empty. Reading on to find a station record
        // would read such a source twice.
        aside.Empty = true;
        return;
      }
      if (aside.Abandon.load(std::memory_order_relaxed)) return;
      aside.FirstLine = source.Offset();
      if (AcceptsFirstLine(source.ReadLineStart(StationLayoutColumns))) break;
    }
    source.MoveTo(aside.FirstLine);
    source.SetLineNumber(0);
    aside.End =
        WalkChunk(source, aside.ChunkEnd, 0, aside.RowStart, *aside.Room, nullptr, aside.Abandon);
  } catch (...) {
    aside.Failure = std::current_exception();
  }
  aside.Lines = source.LineNumber();
  aside.StopOffset = source.Offset();
}

TWalkEnd TStationLayoutConverter::WalkHere(TSourceText& source, TRowStart& rowStart,
                                           TOdvSheetWriter& writer, TConversionHost& host,
                                           const std::atomic<bool>& stop) const {
  const TChunkEnd end = WalkChunk(source, std::numeric_limits<std::uint64_t>::max(), 0, rowStart,
                                  writer, &host, stop);
  return end.Kind == TChunkEnd::TKind::Stopped ? TWalkEnd::Stopped : TWalkEnd::Completed;
}

TWalkEnd TStationLayoutConverter::Walk(TSourceText& source, TOdvSheetWriter& writer,
                                       TConversionHost& host, const std::atomic<bool>& stop) {
  using TKind = TChunkEnd::TKind;
  TRowStart rowStart = NewRowStart();
  const std::uint64_t chunkSize = ChunkSize;
  // With one processor the writer's thread would only take turns with this one.
  if (Processors < 2) writer.SetWritesAtOnce(true);
  if (chunkSize == 0 || Processors < 2 || !source.CanMove())
    return WalkHere(source, rowStart, writer, host, stop);

  TAside aside(*this, source, std::max<std::size_t>(chunkSize * RowRoomPerChunkByte, 1));
  TWorkerThread helper([this, &aside] { ConvertAside(aside); });
  if (!helper.Started()) return WalkHere(source, rowStart, writer, host, stop);
  // However the walk ends, the second thread is done before its reader and room go, and so is
  // any write of that room.
  struct TSettle {
    TAside& Aside;
    TWorkerThread& Helper;
    TOdvSheetWriter& Writer;
    ~TSettle() {
      Aside.Abandon.store(true, std::memory_order_relaxed);
      Helper.Wait();
      Writer.Settle();
    }
  } settle{aside, helper, writer};
  // The two threads of the walk keep two processors busy: the writer's thread would only take
  // turns with them, each block handed over costing a wake and a switch. Layout 31 in memory
  // 731 -> 985 MB/s (medians of 9).
  if (Processors <= 2) writer.SetWritesAtOnce(true);

  const auto convertAside = [&](std::uint64_t chunk) {
    aside.ChunkStart = chunk * chunkSize;
    aside.ChunkEnd = (chunk + 1) * chunkSize;
    aside.Room = &aside.RoomOf(chunk);
    helper.Run();
  };
  convertAside(1);
  // Chunks 0, 2, 4... here, each starting where the source stands.
  for (std::uint64_t chunk = 0;; chunk += 2) {
    TChunkEnd end = WalkChunk(source, (chunk + 1) * chunkSize, 0, rowStart, writer, &host, stop);
    if (end.Kind == TKind::Stopped) return TWalkEnd::Stopped;
    if (end.Kind == TKind::SourceEnd) return TWalkEnd::Completed;

    helper.Wait();
    if (aside.Empty && !aside.Failure) {
      // The chunk here ran through it; the next one starts where the source stands. Its room
      // is free again only once the write of the room before has ended.
      writer.WriteOut({});
      convertAside(chunk + 3);
      continue;
    }
    if (aside.BeyondEnd || (!aside.Failure && aside.End.Kind == TKind::Stopped) ||
        aside.FirstLine != source.Offset()) {
      // Only a source that changes under the walk gets here: the rest on this thread.
      return WalkHere(source, rowStart, writer, host, stop);
    }
    // Its rows, also those before a failure, as this thread would have written them.
    writer.WriteOut(aside.Room->Rows());
    host.StepProgressBy(aside.Room->RowCount());
    source.SetLineNumber(source.LineNumber() + aside.Lines);
    if (aside.Failure) std::rethrow_exception(aside.Failure);
    if (aside.End.Kind == TKind::SourceEnd) return TWalkEnd::Completed;
    source.MoveTo(aside.StopOffset);
    const std::int64_t remaining = aside.End.Kind == TKind::OutOfRoom ? aside.End.Remaining : 0;
    if (remaining > 0) {
      std::memcpy(rowStart.Bytes.get(), aside.RowStart.Bytes.get(), aside.RowStart.Size);
      rowStart.Size = aside.RowStart.Size;
    }
    convertAside(chunk + 3);
    if (remaining > 0) {
      // The rest of a chunk whose rows did not fit its room.
      end = WalkChunk(source, (chunk + 2) * chunkSize, remaining, rowStart, writer, &host, stop);
      if (end.Kind == TKind::Stopped) return TWalkEnd::Stopped;
      if (end.Kind == TKind::SourceEnd) return TWalkEnd::Completed;
    }
  }
}

}  // namespace sondrix
