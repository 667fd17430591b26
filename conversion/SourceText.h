#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "FileSystem.h"

namespace sondrix {

// Reads a source file line by line: a line ends at LF or CR LF, a CR not followed by LF is
// dropped, a Ctrl-Z ends the file, every other byte (NUL, high bytes) is kept, and a line has
// no length limit. Reads through one large buffer, strictly forward.
class TSourceText {
 public:
  static constexpr std::size_t DefaultBufferSize = std::size_t{1} << 20;

  explicit TSourceText(TFileSystem& files, std::size_t bufferSize = DefaultBufferSize);
  TSourceText(const TSourceText&) = delete;
  TSourceText& operator=(const TSourceText&) = delete;

  // The read position is the first byte and LineNumber is 0.
  void Open(const std::string& path);

  // True when no line remains: no byte is left, or the next byte is a Ctrl-Z.
  bool AtEnd();

  // The next line's text, without its line end; empty past the end. The view stays valid until
  // the next call of a non-const member. LineNumber grows by 1.
  std::string_view ReadLine();

  // ReadLine cut to its first `most` bytes: the rest of the line is read past and not kept, so
  // a line of any length costs no memory beyond the buffer.
  std::string_view ReadLineStart(std::size_t most);

  // ReadLine without building the text.
  void SkipLine();

  // SkipLine until AtEnd, counting line ends in whole buffers instead of line by line: the count
  // pass. Returns LineNumber.
  std::int64_t SkipRemainingLines();

  // Closes the file and opens it again at its first byte; LineNumber becomes 0.
  void Rewind();

  void Close();

  bool IsOpen() const { return File.IsOpen(); }
  std::int64_t LineNumber() const { return Line; }
  void SetLineNumber(std::int64_t lineNumber) { Line = lineNumber; }

 private:
  // ReadLine, or SkipLine when the text is not wanted.
  template <bool KeepText>
  std::string_view NextLine(std::size_t most);
  bool Fill();
  void ResetBuffer();

  TFileSystem& Files;
  TFileHandle File;
  std::string Path;
  // Past the buffer: room for the line scan's 16-byte reads at its end.
  static constexpr std::size_t ScanPadding = 16;
  // Left uninitialised: zeroing it cost a tenth of converting a 16 MiB source in memory.
  std::unique_ptr<char[]> BufferStorage;
  std::span<char> Buffer;
  std::size_t Begin = 0;      // next unread byte in Buffer
  std::size_t End = 0;        // one past the last valid byte in Buffer
  std::size_t EndMarkAt = 0;  // the first Ctrl-Z in Buffer, End when there is none
  bool Exhausted = false;
  std::string Pending;  // the kept text of a line that crosses a buffer boundary
  std::int64_t Line = 0;
};

}  // namespace sondrix
