#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/NoCopy.h"
#include "formats/odv/CellCutter.h"
#include "numbers/FieldSpec.h"
#include "port/FileSystem.h"
#include "run/BackgroundWriter.h"
#include "run/TargetFile.h"

namespace sondrix {

// Writes a target in large blocks: the sheet's header and rows, every line ending in CR LF. A
// block is written on the writer's own thread while the next one fills, or on the caller's where
// the run's plan says so (SetWritesAtOnce); the bytes of the file do not depend on the block size.
// A failed write is raised by the next Flush or by Close.
class TOdvSheetWriter : private TNoCopy {
 public:
  // With the source's buffer, small enough for the second-level cache (see TSourceText).
  static constexpr std::size_t DefaultBlockSize = std::size_t{512} << 10;
  // Smaller blocks are written without the writer's thread: handing over a block of a few bytes
  // costs far more than writing it (the tests' 1-byte blocks took 50 times as long).
  static constexpr std::size_t SmallestBlockForThread = 4096;

  explicit TOdvSheetWriter(TFileSystem& files, std::size_t blockSize = DefaultBlockSize);
  // Drops a target not closed: it would look like a result (see TTargetFile).
  ~TOdvSheetWriter();

  // Opens where the target is written until Close puts it at `path` whole (see TTargetFile).
  // On failure nothing is created or emptied.
  void Open(const std::string& path);

  void WriteHeader(std::string_view header);

  // TAB, the value (" " for a blank field), TAB, "1": the cell of the field `spec` of `line`,
  // decoded straight into the data part.
  static void AppendCell(std::string& dataPart, std::string_view line, const TFieldSpec& spec,
                         TBlankPatterns blanks);

  void WriteRow(std::string_view cruiseLabel, std::string_view stationPart,
                std::string_view dataPart);
  // The same row with its data part decoded from the fields of `line` straight into the output,
  // as AppendCell would build it.
  void WriteRow(std::string_view cruiseLabel, std::string_view stationPart, std::string_view line,
                std::span<const TFieldSpec> fields, TBlankPatterns blanks);
  // The same row, its cruise label and station part given joined as `rowStart`, with its data
  // part cut by a layout's TCellCutter: the hot path of a conversion.
  template <class TCells>
  void WriteRow(std::string_view rowStart, std::string_view line) {
    char* const start = RowSpace(rowStart.size() + TCells::MaxRowRestSize);
    EndRow(start, TCells::PutRow(rowStart, line, start));
  }

  // Room for a row of at most `most` bytes: in the block, or aside when the rest of the block
  // may be too small. The row then goes out with EndRow(start, end).
  char* RowSpace(std::size_t most) {
    return most <= Block.size() - Used ? Block.data() + Used : SpareRowSpace(most);
  }
  void EndRow(const char* start, const char* end) {
    const auto size = static_cast<std::size_t>(end - start);
    if (start == Block.data() + Used) {
      Used += size;
    } else {
      // A row built aside fills the rest of the block and goes on in the next one.
      Append({start, size});
    }
  }

  // The rest of the block, for rows written one after another from its start; EndRows(end)
  // then keeps those before `end`. A row that may not fit takes RowSpace.
  std::span<char> FreeRoom() { return Block.subspan(Used); }
  void EndRows(const char* end, std::int64_t) {
    Used = static_cast<std::size_t>(end - Block.data());
  }

  // From now on, writes on the calling thread (true) or on the writer's own again (false): once
  // both processors have a thread of the run, a third one only takes turns with them.
  void SetWritesAtOnce(bool atOnce) {
    Writes.WaitKeepingFailure();
    Writes.SetWritesAtOnce(atOnce);
  }

  // Writes out what is held, then `rows` as they stand, on the writer's thread: rows built
  // elsewhere go out without a copy. They must stay unchanged until Settle, Close or Discard,
  // or the next call of WriteOut, returns; once it returns, the rows of the call before are
  // written. A failure is raised as by Flush.
  void WriteOut(std::span<const char> rows);

  // Returns once no write is under way; a failure is kept for Close.
  void Settle() { Writes.WaitKeepingFailure(); }

  // True when its blocks go out on a thread of their own unless SetWritesAtOnce says otherwise.
  bool WritesAside() const { return Block.size() >= SmallestBlockForThread; }
  // That thread from `threads` (which outlive the writer) instead of one of its own.
  void ShareThreads(TRunThreads& threads) { Writes.ShareThreads(threads); }

  // Writes out the rest and makes the file the target, with `sync` on the disk (see
  // TTargetFile::Commit); a failure of either is raised. After a failed write the file stays open
  // for Discard, or for the destructor to drop.
  void Close(bool sync = false);

  // Drops what is held back and the file being written; an existing target stays as it was
  // (see TTargetFile::Discard).
  void Discard();

  bool IsOpen() const { return File.IsOpen(); }

 private:
  void Append(std::string_view text);
  // Hands the block over to be written once the write before it is done, whose failure it raises.
  void Flush();
  // Waits for the write under way, dropping its failure: the file is being given up.
  void DropWriteUnderway();

  char* SpareRowSpace(std::size_t most);

  TFileSystem& Files;
  TTargetFile File;
  // Left uninitialised, as the source's buffer. The block being filled and the one being
  // written take turns.
  std::unique_ptr<char[]> BlockStorage;
  std::unique_ptr<char[]> OutgoingStorage;
  std::span<char> Block;
  std::size_t Used = 0;
  std::vector<char> SpareRow;  // a row that may not fit the rest of the block
  TBackgroundWriter Writes;    // last: its thread ends before the blocks and the file go
};

}  // namespace sondrix
