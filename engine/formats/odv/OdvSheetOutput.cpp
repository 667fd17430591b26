#include "formats/odv/OdvSheetOutput.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "core/StandardLibrary.h"
#include "formats/odv/OdvSheetCells.h"
#include "layouts/StationLayout.h"
#include "numbers/Coordinates.h"
#include "numbers/FieldSpec.h"

namespace sondrix {

namespace {

constexpr std::string_view StationHeader =
    "Cruise\tStation\tType\tmon/day/yr\thh:mm\tLongitude [degrees_east]\tLatitude "
    "[degrees_north]\tBot. Depth [m]";
// The punctuation of a station part: "-", "\tB\t", "/", "/", "\t", ":", "\t", "\t", "\t".
constexpr std::size_t StationPunctuation = 11;
// PutThousandths may write this far past the end it returns.
constexpr std::size_t PositionOvershoot = 4;

// The cruise label and the station's cells joined once a station: one copy a row instead of two,
// 3 % of layout 31's instructions (callgrind). One for each thread.
class TRowStart {
 public:
  explicit TRowStart(const TSheetShape& shape)
      : Bytes(lib::make_unique_for_overwrite<char[]>(shape.CruiseLabel.size() +
                                                     shape.StationPartRoom)),
        LabelSize(shape.CruiseLabel.size()),
        Size(LabelSize) {
    std::memcpy(Bytes.get(), shape.CruiseLabel.data(), LabelSize);
  }

  void SetStation(const TStationRecord& station, const TSheetShape& shape) {
    char* const out = Bytes.get() + LabelSize;
    const std::string_view separator = shape.DecimalSeparator;
    char* const end = shape.Cells != nullptr
                          ? shape.Cells->PutStationPart(station, separator, out)
                          : PutSheetStationPart<AnyLayoutWidths>(station, separator, out);
    Size = static_cast<std::size_t>(end - Bytes.get());
  }

  std::string_view Text() const { return {Bytes.get(), Size}; }

 private:
  std::unique_ptr<char[]> Bytes;
  std::size_t LabelSize;
  std::size_t Size;
};

// A row from a typed level: the cells as the shortcut cuts them.
char* PutTypedRow(const TSheetShape& shape, std::string_view rowStart, const TLevelRecord& level,
                  char* out) {
  out = std::copy(rowStart.begin(), rowStart.end(), out);
  const std::span<const TColumn> columns = shape.Layout->Columns;
  for (std::size_t i = 0; i < level.Count; ++i) {
    const TFieldValue& value = level.Values[i];
    *out++ = '\t';
    if (value.IsBlank) {
      *out++ = ' ';
    } else {
      out = CopyFieldText(value.Text, columns[i].Field, out);
    }
    *out++ = '\t';
    *out++ = '1';
  }
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

// Rows that go straight to the writer's blocks.
class TWriterRows {
 public:
  explicit TWriterRows(TOdvSheetWriter& writer) : Writer(writer) {}

  char* RowSpace(std::size_t most) { return Writer.RowSpace(most); }
  void EndRow(const char* start, const char* end) { Writer.EndRow(start, end); }
  std::span<char> FreeRoom() { return Writer.FreeRoom(); }
  void EndRows(const char* end, std::int64_t rows) { Writer.EndRows(end, rows); }
  bool HasRoom(std::size_t) const { return true; }

 private:
  TOdvSheetWriter& Writer;
};

// The rows of a chunk converted aside, in room of their own that the writer writes out as it
// stands.
class TRowRoom {
 public:
  explicit TRowRoom(std::size_t capacity)
      : Storage(lib::make_unique_for_overwrite<char[]>(capacity)), Capacity(capacity) {}

  char* RowSpace(std::size_t) { return Storage.get() + Used; }
  void EndRow(const char*, const char* end) {
    Used = static_cast<std::size_t>(end - Storage.get());
    ++RowCount;
  }
  std::span<char> FreeRoom() { return {Storage.get() + Used, Capacity - Used}; }
  void EndRows(const char* end, std::int64_t rows) {
    Used = static_cast<std::size_t>(end - Storage.get());
    RowCount += rows;
  }
  bool HasRoom(std::size_t most) const { return most <= Capacity - Used; }
  void Clear() {
    Used = 0;
    RowCount = 0;
  }
  std::span<const char> Rows() const { return {Storage.get(), Used}; }
  std::int64_t Levels() const { return RowCount; }

 private:
  std::unique_ptr<char[]> Storage;
  std::size_t Capacity;
  std::size_t Used = 0;
  std::int64_t RowCount = 0;
};

template <class TRows>
class TSheetRecords final : public TChunkSink {
 public:
  template <class... TArgs>
  TSheetRecords(const TSheetShape& shape, TArgs&&... rows)
      : Shape(shape), RowStart(shape), Rows(std::forward<TArgs>(rows)...) {}

  void PutStation(const TStationRecord& station) override { RowStart.SetStation(station, Shape); }
  void ResumeStation(const TStationRecord& station) override { PutStation(station); }
  bool HasRoomForLevel() const override {
    return Rows.HasRoom(RowStart.Text().size() + Shape.TypedRowRestRoom);
  }
  void PutLevel(const TLevelRecord& level) override {
    char* const out = Rows.RowSpace(RowStart.Text().size() + Shape.TypedRowRestRoom);
    Rows.EndRow(out, PutTypedRow(Shape, RowStart.Text(), level, out));
  }
  std::int64_t PutDataRecords(TSourceText& source, std::int64_t count) override {
    if (Shape.Cells == nullptr) return 0;
    const std::span<char> room = Rows.FreeRoom();
    if (room.empty()) return 0;
    const TSheetRowBatch batch = Shape.Cells->PutRows(source, count, RowStart.Text(), room.data(),
                                                      room.data() + room.size());
    if (batch.Rows > 0) Rows.EndRows(batch.End, batch.Rows);
    return batch.Rows;
  }

  void Clear() override {
    if constexpr (requires { Rows.Clear(); }) Rows.Clear();
  }
  std::int64_t Levels() const override {
    if constexpr (requires { Rows.Levels(); }) {
      return Rows.Levels();
    } else {
      return 0;
    }
  }
  const TRows& RowsHeld() const { return Rows; }

 private:
  const TSheetShape& Shape;
  TRowStart RowStart;
  TRows Rows;
};

using TChunkRecords = TSheetRecords<TRowRoom>;

}  // namespace

std::string SheetHeader(const TLayoutDescription& layout) {
  std::string header(StationHeader);
  for (const TColumn& column : layout.Columns) {
    header += '\t';
    header += column.Name;
    header += " [";
    header += column.Unit;
    header += "]\tQF";
  }
  return header;
}

TOdvSheetOutput::TOdvSheetOutput(TFileSystem& files, std::string decimalSeparator,
                                 const TSheetCells* cells, std::size_t blockSize)
    : Writer(files, blockSize) {
  Shape.DecimalSeparator = std::move(decimalSeparator);
  Shape.Cells = cells;
}

TOdvSheetOutput::~TOdvSheetOutput() = default;

void TOdvSheetOutput::Begin(const TStationLayout& layout, const TCruise& cruise) {
  const TLayoutDescription& description = layout.Description();
  Writer.WriteHeader(SheetHeader(description));
  Shape.Layout = &description;
  Shape.CruiseLabel.clear();
  Shape.CruiseLabel += cruise.Code;
  Shape.CruiseLabel += '-';
  Shape.CruiseLabel += cruise.Suffix;
  Shape.CruiseLabel += '\t';
  Shape.StationPartRoom = description.StationFieldsWidth() + StationPunctuation +
                          2 * MaxPositionTextSize(Shape.DecimalSeparator) + PositionOvershoot;
  std::size_t rowRest = 2;  // CR LF
  for (const TColumn& column : description.Columns)
    rowRest += static_cast<std::size_t>(std::max(column.Field.Length, 0)) + 4;
  Shape.TypedRowRestRoom = rowRest;
  MainRecords = std::make_unique<TSheetRecords<TWriterRows>>(Shape, Writer);
}

std::unique_ptr<TChunkSink> TOdvSheetOutput::NewChunkSink(std::size_t sourceBytes) {
  return std::make_unique<TChunkRecords>(
      Shape, std::max<std::size_t>(sourceBytes * RowRoomPerChunkByte, 1));
}

void TOdvSheetOutput::WriteOut(const TChunkSink* chunk) {
  // Only this output's own chunk sinks come back here.
  Writer.WriteOut(chunk != nullptr ? static_cast<const TChunkRecords*>(chunk)->RowsHeld().Rows()
                                   : std::span<const char>());
}

}  // namespace sondrix
