#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "formats/OutputFormat.h"
#include "formats/odv/OdvSheetWriter.h"

namespace sondrix {

class TFileSystem;
struct TLayoutDescription;
struct TSheetCells;

// The header row of a layout's sheet, without its line end.
std::string SheetHeader(const TLayoutDescription& layout);

// What every row of a sheet shares, for the sinks of its threads.
struct TSheetShape {
  std::string CruiseLabel;  // the first cells of every row, ending in a TAB
  std::string DecimalSeparator;
  const TLayoutDescription* Layout = nullptr;
  const TSheetCells* Cells = nullptr;  // the layout's shortcut, if it has one
  std::size_t StationPartRoom = 0;
  std::size_t TypedRowRestRoom = 0;
};

// The ODV spreadsheet: a header row, then one row a level (cruise label, the station's cells,
// each value with its quality flag "1"), every line ending in CR LF.
class TOdvSheetOutput final : public TOutputFormat, public TOutputSchedule {
 public:
  // Room for the rows of a chunk converted aside, in source bytes of the chunk; a chunk whose rows
  // take more is finished on the walk's first thread.
  static constexpr std::size_t RowRoomPerChunkByte = 8;

  // `cells`: the layout's shortcut, or null for rows from typed levels alone.
  TOdvSheetOutput(TFileSystem& files, std::string decimalSeparator, const TSheetCells* cells,
                  std::size_t blockSize = TOdvSheetWriter::DefaultBlockSize);
  ~TOdvSheetOutput() override;

  void Open(const std::string& targetPath) override { Writer.Open(targetPath); }
  void Begin(const TStationLayout& layout, const TCruise& cruise) override;
  TRecordSink& Records() override { return *MainRecords; }
  void Close(bool sync) override { Writer.Close(sync); }
  void Discard() override { Writer.Discard(); }
  TOutputSchedule* Schedule() override { return this; }

  // The rows of a chunk converted aside, and writes on a thread of the writer's own.
  std::unique_ptr<TChunkSink> NewChunkSink(std::size_t sourceBytes) override;
  void WriteOut(const TChunkSink* chunk) override;
  void Settle() override { Writer.Settle(); }
  void SetWritesAtOnce(bool atOnce) override { Writer.SetWritesAtOnce(atOnce); }
  bool WritesAside() const override { return Writer.WritesAside(); }
  void ShareThreads(TRunThreads& threads) override { Writer.ShareThreads(threads); }

 private:
  TOdvSheetWriter Writer;
  TSheetShape Shape;
  std::unique_ptr<TRecordSink> MainRecords;
};

}  // namespace sondrix
