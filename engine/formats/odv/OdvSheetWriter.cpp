#include "formats/odv/OdvSheetWriter.h"
#include "core/StandardLibrary.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sondrix {

namespace {
constexpr std::string_view LineEnd = "\r\n";
}  // namespace

TOdvSheetWriter::TOdvSheetWriter(TFileSystem& files, std::size_t blockSize)
    : Files(files),
      BlockStorage(lib::make_unique_for_overwrite<char[]>(std::max<std::size_t>(blockSize, 1))),
      OutgoingStorage(lib::make_unique_for_overwrite<char[]>(std::max<std::size_t>(blockSize, 1))),
      Block(BlockStorage.get(), std::max<std::size_t>(blockSize, 1)),
      Writes(files, Block.size() >= SmallestBlockForThread) {}

TOdvSheetWriter::~TOdvSheetWriter() {
  // The file goes after the write under way.
  DropWriteUnderway();
}

void TOdvSheetWriter::Open(const std::string& path) {
  DropWriteUnderway();
  File.Discard();
  Used = 0;
  File.Open(Files, path);
}

void TOdvSheetWriter::WriteHeader(std::string_view header) {
  Append(header);
  Append(LineEnd);
}

void TOdvSheetWriter::AppendCell(std::string& dataPart, std::string_view line,
                                 const TFieldSpec& spec, TBlankPatterns blanks) {
  const std::size_t at = dataPart.size();
  dataPart.resize(at + MaxCellSize(line, spec));
  const char* end = PutCell(dataPart.data() + at, line, spec, blanks);
  dataPart.resize(static_cast<std::size_t>(end - dataPart.data()));
}

void TOdvSheetWriter::WriteRow(std::string_view cruiseLabel, std::string_view stationPart,
                               std::string_view dataPart) {
  Append(cruiseLabel);
  Append(stationPart);
  Append(dataPart);
  Append(LineEnd);
}

void TOdvSheetWriter::WriteRow(std::string_view cruiseLabel, std::string_view stationPart,
                               std::string_view line, std::span<const TFieldSpec> fields,
                               TBlankPatterns blanks) {
  std::size_t most = cruiseLabel.size() + stationPart.size() + LineEnd.size();
  for (const TFieldSpec& spec : fields)
    most += MaxCellSize(line, spec);
  char* const start = RowSpace(most);
  char* out = std::copy(cruiseLabel.begin(), cruiseLabel.end(), start);
  out = std::copy(stationPart.begin(), stationPart.end(), out);
  for (const TFieldSpec& spec : fields)
    out = PutCell(out, line, spec, blanks);
  out = std::copy(LineEnd.begin(), LineEnd.end(), out);
  EndRow(start, out);
}

char* TOdvSheetWriter::SpareRowSpace(std::size_t most) {
  if (SpareRow.size() < most) SpareRow.resize(most);
  return SpareRow.data();
}

void TOdvSheetWriter::Append(std::string_view text) {
  while (!text.empty()) {
    if (Used == Block.size()) Flush();
    const std::size_t take = std::min(text.size(), Block.size() - Used);
    std::memcpy(Block.data() + Used, text.data(), take);
    Used += take;
    text.remove_prefix(take);
  }
}

void TOdvSheetWriter::Flush() {
  if (Used == 0) return;
  // Whatever happens to the write, these bytes are not offered again.
  const std::size_t count = std::exchange(Used, 0);
  Writes.Wait();
  std::swap(BlockStorage, OutgoingStorage);
  Block = {BlockStorage.get(), Block.size()};
  Writes.Start(File.Descriptor(), std::span<const char>(OutgoingStorage.get(), count));
}

void TOdvSheetWriter::WriteOut(std::span<const char> rows) {
  // Also with nothing to write: the caller may reuse what went out before once this returns.
  Writes.Wait();
  // The held rows and `rows` in one hand-over: the writer's thread is woken once, and this one
  // goes on at once (waiting for the held rows first cost a quarter of a two-thread walk).
  const std::size_t count = std::exchange(Used, 0);
  std::swap(BlockStorage, OutgoingStorage);
  Block = {BlockStorage.get(), Block.size()};
  if (count > 0 || !rows.empty()) {
    Writes.Start(File.Descriptor(), std::span<const char>(OutgoingStorage.get(), count), rows);
  }
}

void TOdvSheetWriter::DropWriteUnderway() {
  try {
    Writes.Wait();
  } catch (...) {  // NOLINT(bugprone-empty-catch): what that write reached no longer matters
  }
}

void TOdvSheetWriter::Close(bool sync) {
  if (!File.IsOpen()) return;
  // A failed write leaves the file open, so that the caller can still Discard it.
  Flush();
  Writes.Wait();
  File.Commit(sync);
}

void TOdvSheetWriter::Discard() {
  if (!File.IsOpen()) return;
  Used = 0;
  DropWriteUnderway();
  File.Discard();
}

}  // namespace sondrix
