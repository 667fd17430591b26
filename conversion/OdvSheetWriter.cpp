/*
 * Gathers the sheet's text in one fixed-size block and passes it to the file system when the block
 * is full and more text comes. A row's data part is built beforehand with AppendCell, then
 * WriteRow sends the pieces through Append. Open comes first and Close last, since Close raises a
 * failed final write while the destructor swallows it.
 */
#include "OdvSheetWriter.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sondrix {

namespace {
constexpr std::string_view LineEnd = "\r\n";
}

// At least one byte, or Append would loop forever, taking nothing each time.
TOdvSheetWriter::TOdvSheetWriter(TFileSystem& files, std::size_t blockSize)
    : Files(files), Block(std::max<std::size_t>(blockSize, 1)) {}

TOdvSheetWriter::~TOdvSheetWriter() {
  if (!File.IsOpen()) return;
  try {
    Flush();
  } catch (...) {  // NOLINT(bugprone-empty-catch): the run already ends with another failure
  }
}

void TOdvSheetWriter::Open(const std::string& path) {
  File = TFileHandle();
  // Bytes still held for an earlier file are dropped here, not written.
  Used = 0;
  File = TFileHandle(Files, Files.OpenForWriting(path));
}

void TOdvSheetWriter::WriteHeader(std::string_view header) {
  Append(header);
  Append(LineEnd);
}

void TOdvSheetWriter::AppendCell(std::string& dataPart, const TDecodedField& field) {
  dataPart += '\t';
  if (field.IsBlank) {
    dataPart += ' ';
  } else {
    dataPart += field.Text;
  }
  dataPart += "\t1";
}

void TOdvSheetWriter::AppendCell(std::string& dataPart, std::string_view line,
                                 const TFieldSpec& spec, TBlankPatterns blanks) {
  const std::string_view field = ColumnText(line, spec.StartColumn, spec.Length);
  if (IsBlankField(field, blanks)) {
    dataPart += "\t \t1";
    return;
  }
  dataPart += '\t';
  AppendFieldText(dataPart, field, spec);
  dataPart += "\t1";
}

void TOdvSheetWriter::WriteRow(std::string_view cruiseLabel, std::string_view stationPart,
                               std::string_view dataPart) {
  Append(cruiseLabel);
  Append(stationPart);
  Append(dataPart);
  Append(LineEnd);
}

void TOdvSheetWriter::Append(std::string_view text) {
  while (!text.empty()) {
    // With a block of 4, six bytes go as 4, a flush, then 2; an exactly full block waits for more
    // text or Close.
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
  Files.Write(File.Descriptor(), std::span<const char>(Block.data(), count));
}

void TOdvSheetWriter::Close() {
  if (!File.IsOpen()) return;
  try {
    Flush();
  } catch (...) {
    // Dropping the handle here leaves the destructor nothing to flush.
    File = TFileHandle();
    throw;
  }
  File.Close();
}

}  // namespace sondrix
