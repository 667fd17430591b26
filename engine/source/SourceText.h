#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/NoCopy.h"
#include "port/FileSystem.h"
#include "source/LineCount.h"
#include "source/LineEnds.h"

namespace sondrix {

class TRunThreads;

// Reads a source file line by line: a line ends at LF or CR LF, a CR not followed by LF is
// dropped, a Ctrl-Z ends the file, every other byte (NUL, high bytes) is kept, and a line has
// no length limit. Reads through one buffer, strictly forward, and never changes it.
class TSourceText : private TNoCopy {
 public:
  // Small enough that the buffer and the writer's blocks stay in the second-level cache: 64 KiB
  // and blocks of 512 KiB ran 6 to 14 % faster in memory than 1 MiB each (medians of 7).
  static constexpr std::size_t DefaultBufferSize = std::size_t{64} << 10;

  explicit TSourceText(TFileSystem& files, std::size_t bufferSize = DefaultBufferSize);

  // The read position is the first byte and LineNumber is 0.
  void Open(const std::string& path);

  // Reads the file that `other` has open, through its descriptor, without opening it again (the
  // path may name another file by now); `other` keeps it open for as long as this one reads.
  // Needs a file system that ReadsAt. The read position is the first byte and LineNumber is 0.
  void ReadFileOf(const TSourceText& other);

  // True when no line remains: no byte is left, or the next byte is a Ctrl-Z.
  bool AtEnd();

  // The next line's text, without its line end; empty past the end. The view stays valid until
  // the next call of a non-const member. LineNumber grows by 1.
  std::string_view ReadLine();

  // ReadLine cut to its first `most` bytes: the rest of the line is read past and not kept, so
  // a line of any length costs at most `most` bytes beyond the buffer.
  std::string_view ReadLineStart(std::size_t most) {
    // Most lines end in the buffer at an LF or a CR LF with no other CR in them: taken here,
    // inline, without the calls and the bookkeeping of lines across buffers.
    if (Begin < EndMarkAt) {
      const TLineScan scan = Scan(Begin, EndMarkAt);
      if (scan.LineFeed < EndMarkAt &&
          (scan.FirstCr == EndMarkAt || scan.FirstCr + 1 == scan.LineFeed)) {
        Pending.clear();
        const std::string_view text(Buffer.data() + Begin,
                                    std::min(std::min(scan.FirstCr, scan.LineFeed) - Begin, most));
        Begin = scan.LineFeed + 1;
        ++Line;
        return text;
      }
    }
    return NextLineText(most);
  }

  // ReadLineStart of the next lines, one by one, for as long as `take(line)` returns true and
  // the line is one that ReadLineStart takes inline (whole in the buffer, ending in LF or CR LF,
  // with no other CR). Returns the lines read; the line that stopped it is still to be read.
  // `take` must not use this source.
  template <class TTake>
  std::int64_t ReadBufferedLines(std::size_t most, TTake&& take) {
    // The portable twin out of the caller's way: the default's loop is laid out as it was alone.
    if (Paths == TCodePaths::Vector) [[likely]] {
      return ReadBufferedLinesBy<TCodePaths::Vector>(most, take);
    }
    return ReadBufferedLinesPortably(most, take);
  }
  // The same through one twin of the line-end finders, whatever CodePaths says.
  template <TCodePaths Twin, class TTake>
  std::int64_t ReadBufferedLinesBy(std::size_t most, TTake&& take) {
    const char* const data = Buffer.data();
    const std::size_t limit = EndMarkAt;
    // The reading position lives in locals meanwhile: the caller's row stores, through char
    // pointers, made the compiler reload and store it for every line.
    std::size_t begin = Begin;
    std::int64_t lines = 0;
    // The LFs and CRs of the 64 bytes from `window` not yet passed, one bit a byte: a line's end
    // is then a bit away, where a scan from each line's start made every line wait for the end of
    // the one before (layout 31 in memory 815 -> 848 MB/s and 902 -> 990 MB/s, medians of 11).
    std::size_t window = begin;
    TWindowBits bits;
    while (begin < limit) {
      if (bits.LineFeeds == 0) {
        window = begin;
        bits = WindowBits<Twin>(data + window, limit - window);
      }
      std::size_t lineFeed;
      bool crLf;
      if (bits.LineFeeds != 0) {
        const auto at = static_cast<std::size_t>(std::countr_zero(bits.LineFeeds));
        const std::uint64_t crsBefore = bits.CarriageReturns & ((std::uint64_t{1} << at) - 1);
        crLf = crsBefore != 0;
        if (crLf && crsBefore != std::uint64_t{1} << (at - 1)) break;
        lineFeed = window + at;
        bits.LineFeeds &= bits.LineFeeds - 1;
        bits.CarriageReturns &= ~std::uint64_t{0} << at << 1;
      } else {
        // A line longer than the window, or one that the buffer does not hold whole.
        const TLineScan scan = ScanLine<Twin>(data, begin, limit);
        if (scan.LineFeed >= limit || (scan.FirstCr != limit && scan.FirstCr + 1 != scan.LineFeed))
          break;
        lineFeed = scan.LineFeed;
        crLf = scan.FirstCr != limit;
      }
      if (!take(std::string_view(data + begin, std::min(lineFeed - (crLf ? 1 : 0) - begin, most))))
        break;
      begin = lineFeed + 1;
      ++lines;
    }
    if (lines > 0) {
      Pending.clear();
      Begin = begin;
      Line += lines;
    }
    return lines;
  }

  // ReadLine without building the text.
  void SkipLine();

  // SkipLine until AtEnd, counting line ends in whole buffers instead of line by line: the count
  // pass. Returns LineNumber.
  std::int64_t SkipRemainingLines();

  // SkipRemainingLines from a line's start, on two threads where the file allows (CanMove) and
  // two processors are available (`processors`; 0: AvailableProcessors): the source in blocks of
  // `blockSize` bytes, every other one counted by a second reader. Where the reading stands
  // afterwards is unspecified but for LineNumber; Rewind follows. No block size was shown better:
  // 128 KiB to 8 MiB all counted 5.5 to 7.4 GB/s in memory (CountLinesInBlocks, medians of 15 on a
  // busy 2-core machine, spreads wider than that). A source that ends within one block is counted
  // on this thread alone, as it is with fewer than two `processors`: a thread started for it costs
  // more than it saves.
  static constexpr std::size_t DefaultCountBlockSize = std::size_t{1} << 20;
  // `threads`: where the second thread comes from; none: one of its own.
  std::int64_t CountRemainingLines(std::size_t blockSize = DefaultCountBlockSize,
                                   unsigned processors = 0, TRunThreads* threads = nullptr);

  // The bytes from Offset() to the end of the file; TFileSystem::UnknownSize when not known.
  std::uint64_t RemainingBytes() const;

  // Closes the file and opens it again at its first byte; LineNumber becomes 0.
  void Rewind();

  // Where the next line begins, as an offset in the file; a line that is read starts here.
  std::uint64_t Offset() const { return BufferOffset + Begin; }
  // Goes to `offset`, the start of a line, or the end when a Ctrl-Z stands before it in the
  // buffer; LineNumber stays. Moves inside the buffer, or else needs a file system that ReadsAt:
  // without one, returns false and stays.
  bool MoveTo(std::uint64_t offset);
  bool CanMove() const { return IsOpen() && Files.ReadsAt(Descriptor()); }

  void Close();

  bool IsOpen() const { return File.IsOpen() || BorrowedFd >= 0; }
  TFileSystem& FileSystem() const { return Files; }
  // Which twins find the line ends; a reader of another's file (ReadFileOf) takes its choice.
  TCodePaths CodePaths() const { return Paths; }
  void SetCodePaths(TCodePaths paths) { Paths = paths; }
  std::int64_t LineNumber() const { return Line; }
  void SetLineNumber(std::int64_t lineNumber) { Line = lineNumber; }

 private:
  template <class TTake>
  [[gnu::noinline, gnu::cold]] std::int64_t ReadBufferedLinesPortably(std::size_t most,
                                                                      TTake& take) {
    return ReadBufferedLinesBy<TCodePaths::Portable>(most, take);
  }
  TLineScan Scan(std::size_t from, std::size_t limit) const {
    return Paths == TCodePaths::Vector ? ScanLine<TCodePaths::Vector>(Buffer.data(), from, limit)
                                       : ScanLine<TCodePaths::Portable>(Buffer.data(), from, limit);
  }
  // The line ends of [Offset(), limit), or of less where the source ends first.
  TBlockCount CountBlock(std::uint64_t limit);

  // ReadLine, or SkipLine when the text is not wanted.
  template <bool KeepText>
  std::string_view NextLine(std::size_t most);
  std::string_view NextLineText(std::size_t most);
  bool Fill();
  void ResetBuffer();
  int Descriptor() const { return BorrowedFd >= 0 ? BorrowedFd : File.Descriptor(); }

  TFileSystem& Files;
  TFileHandle File;
  int BorrowedFd = -1;  // another reader's descriptor (ReadFileOf), not closed here
  // Reading at offsets (ReadAt) since a move or ReadFileOf; plain reads before, which also work
  // on a pipe.
  bool ReadsAtOffsets = false;
  std::string Path;
  // Past the buffer: room for the line-end finders' reads past its end.
  static constexpr std::size_t ScanPadding = LineEndOverread;
  // Left uninitialised: zeroing it cost a tenth of converting a 16 MiB source in memory.
  std::unique_ptr<char[]> BufferStorage;
  std::span<char> Buffer;
  std::size_t Begin = 0;           // next unread byte in Buffer
  std::size_t End = 0;             // one past the last valid byte in Buffer
  std::size_t EndMarkAt = 0;       // the first Ctrl-Z in Buffer, End when there is none
  std::uint64_t BufferOffset = 0;  // where Buffer[0] stands in the file
  std::uint64_t ReadOffset = 0;    // where the next read starts
  bool Exhausted = false;
  // The kept text of a line that crosses a buffer boundary or holds a CR to drop other than
  // its line end's: built here, as the buffer keeps the file's bytes for a move back (MoveTo).
  std::string Pending;
  std::int64_t Line = 0;
  TCodePaths Paths = TCodePaths::Vector;
};

}  // namespace sondrix
