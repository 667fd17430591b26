#include "source/SourceText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

#include "core/StandardLibrary.h"
#include "run/RunThreads.h"
#include "sondrix/Threads.h"

namespace sondrix {

namespace {

constexpr char LineFeed = '\n';
constexpr char CarriageReturn = '\r';
constexpr char EndMark = '\x1a';  // Ctrl-Z

// Appends [text, text + length) to `out` without its CRs, until `out` holds `most` bytes: a CR
// never belongs to a line's text, it either starts a CR LF line end or is dropped.
void AppendWithoutCrs(std::string& out, const char* text, std::size_t length, std::size_t most) {
  const char* const end = text + length;
  while (text != end && out.size() < most) {
    const auto* cr = static_cast<const char*>(
        std::memchr(text, CarriageReturn, static_cast<std::size_t>(end - text)));
    const char* const stop = cr != nullptr ? cr : end;
    out.append(text, std::min(static_cast<std::size_t>(stop - text), most - out.size()));
    text = cr != nullptr ? cr + 1 : end;
  }
}

// Where the line starting at `from` ends inside [from, to): the LF, or a Ctrl-Z before it.
struct TLineEnd {
  std::size_t TextEnd;  // one past the line's last byte in this chunk
  bool Found;           // false: the line goes on past `to`
  bool AtEndMark;       // the line stops before a Ctrl-Z, which is left unread
  std::size_t FirstCr;  // the first CR in [from, TextEnd), or TextEnd when there is none
};

// Where the line ends, from the scan of [from, min(to, endMark)): `endMark` is where the first
// Ctrl-Z at or after `from` stands, `to` when there is none.
TLineEnd FindLineEnd(std::size_t lineFeed, std::size_t firstCrFound, std::size_t to,
                     std::size_t endMark) {
  const std::size_t limit = std::min(to, endMark);
  const std::size_t firstCr = std::min(firstCrFound, lineFeed);
  if (lineFeed < limit) return {lineFeed, true, false, firstCr};
  if (endMark < to) return {endMark, true, true, firstCr};
  return {to, false, false, firstCr};
}

}  // namespace

TSourceText::TSourceText(TFileSystem& files, std::size_t bufferSize)
    : Files(files),
      BufferStorage(lib::make_unique_for_overwrite<char[]>(std::max<std::size_t>(bufferSize, 1) +
                                                           ScanPadding)),
      Buffer(BufferStorage.get(), std::max<std::size_t>(bufferSize, 1)) {}

void TSourceText::Open(const std::string& path) {
  if (File.IsOpen()) File = TFileHandle();
  BorrowedFd = -1;
  ResetBuffer();
  Path = path;
  File = TFileHandle(Files, Files.OpenForReading(path));
  Line = 0;
}

void TSourceText::ReadFileOf(const TSourceText& other) {
  if (!other.IsOpen()) throw std::logic_error("source text is not open");
  if (!other.CanMove()) throw std::logic_error("sharing a descriptor needs reads at an offset");
  Close();
  Path = other.Path;
  BorrowedFd = other.Descriptor();
  ReadsAtOffsets = true;
  Paths = other.Paths;
  Line = 0;
}

bool TSourceText::MoveTo(std::uint64_t offset) {
  Pending.clear();
  if (offset >= BufferOffset && offset - BufferOffset <= End) {
    // Past a Ctrl-Z is past the source's end, which is where the Ctrl-Z stands.
    Begin = std::min(static_cast<std::size_t>(offset - BufferOffset), EndMarkAt);
    return true;
  }
  if (!CanMove()) return false;
  ReadsAtOffsets = true;
  Begin = End = EndMarkAt = 0;
  Exhausted = false;
  BufferOffset = ReadOffset = offset;
  return true;
}

void TSourceText::ResetBuffer() {
  ReadsAtOffsets = false;
  BufferOffset = ReadOffset = 0;
  Begin = End = EndMarkAt = 0;
  Exhausted = false;
  Pending.clear();
}

bool TSourceText::Fill() {
  if (!IsOpen()) throw std::logic_error("source text is not open");
  BufferOffset = ReadOffset;
  Begin = End = EndMarkAt = 0;
  if (Exhausted) return false;
    // Once at offsets, always: a reader sharing the descriptor (ReadFileOf) must not move this one.
#ifdef _WIN32
  // There a read at an offset moves the handle's own position, under a sharer's plain reads: a
  // disk file is read at offsets from the start.
  if (!ReadsAtOffsets) ReadsAtOffsets = CanMove();
#endif
  const std::size_t got = ReadsAtOffsets ? Files.ReadAt(Descriptor(), ReadOffset, Buffer)
                                         : Files.Read(Descriptor(), Buffer);
  ReadOffset += got;
  End = got;
  Exhausted = got == 0;
  // One search per buffer instead of one per line: a Ctrl-Z is rare, and it ends the source.
  const auto* mark = static_cast<const char*>(std::memchr(Buffer.data(), EndMark, End));
  EndMarkAt = mark != nullptr ? static_cast<std::size_t>(mark - Buffer.data()) : End;
  return got > 0;
}

bool TSourceText::AtEnd() {
  if (Begin == End && !Fill()) return true;
  return Buffer[Begin] == EndMark;
}

std::string_view TSourceText::ReadLine() {
  return NextLine<true>(std::string_view::npos);
}

std::string_view TSourceText::NextLineText(std::size_t most) {
  return NextLine<true>(most);
}

void TSourceText::SkipLine() {
  NextLine<false>(0);
}

template <bool KeepText>
std::string_view TSourceText::NextLine(std::size_t most) {
  if constexpr (KeepText) Pending.clear();
  if (AtEnd()) {
    ++Line;
    return {};
  }
  for (;;) {
    const TLineScan scan = Scan(Begin, std::min(End, EndMarkAt));
    const TLineEnd end = FindLineEnd(scan.LineFeed, scan.FirstCr, End, EndMarkAt);
    const char* const text = Buffer.data() + Begin;
    const std::size_t length = end.TextEnd - Begin;
    const std::size_t firstCr = end.FirstCr - Begin;
    if (end.Found) {
      Begin = end.AtEndMark ? end.TextEnd : end.TextEnd + 1;
      ++Line;
      if constexpr (!KeepText) return {};
      // No CR among the bytes kept, or only the line's last byte (a CR LF's, or one before a
      // Ctrl-Z): the text is the buffer's.
      if (Pending.empty() && (firstCr + 1 >= length || firstCr >= most))
        return {text, std::min(firstCr, most)};
      AppendWithoutCrs(Pending, text, length, most);
      return Pending;
    }
    // The line crosses the end of the buffer: keep what we have, up to `most`, and read on.
    if constexpr (KeepText) AppendWithoutCrs(Pending, text, length, most);
    if (!Fill()) {
      ++Line;
      return KeepText ? std::string_view(Pending) : std::string_view();
    }
  }
}

std::int64_t TSourceText::SkipRemainingLines() {
  TLineTally tally;
  tally.Add(CountBlock(std::numeric_limits<std::uint64_t>::max()));
  Line += tally.Lines();
  return Line;
}

TBlockCount TSourceText::CountBlock(std::uint64_t limit) {
  TBlockCount count;
  while (Offset() < limit) {
    if (Begin == End && !Fill()) {
      count.SourceEnds = true;
      return count;
    }
    const std::size_t stop = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::min(EndMarkAt, End), limit - BufferOffset));
    if (stop > Begin) {
      count.LineFeeds += CountLineFeeds(Buffer.data() + Begin, stop - Begin, Paths);
      count.HasBytes = true;
      count.EndsInLineFeed = Buffer[stop - 1] == LineFeed;
    }
    // A Ctrl-Z ends the source and stays unread, as AtEnd expects.
    Begin = stop;
    if (stop == EndMarkAt && EndMarkAt < End) {
      count.SourceEnds = true;
      return count;
    }
  }
  return count;
}

std::uint64_t TSourceText::RemainingBytes() const {
  if (!IsOpen()) return 0;
  const std::uint64_t size = Files.SizeOf(Descriptor());
  if (size == TFileSystem::UnknownSize) return size;
  return size > Offset() ? size - Offset() : 0;
}

std::int64_t TSourceText::CountRemainingLines(std::size_t blockSize, unsigned processors,
                                              TRunThreads* threads) {
  // With one processor a second thread would only take turns with this one.
  // The size first: for a small source it is the only system call here.
  if (RemainingBytes() <= blockSize || !CanMove() ||
      (processors != 0 ? processors : AvailableProcessors()) < 2) {
    return SkipRemainingLines();
  }
  TSourceText other(Files);
  other.ReadFileOf(*this);
  TSourceText* const readers[] = {this, &other};
  const std::optional<std::int64_t> lines = CountLinesInBlocks(
      Offset(), blockSize,
      [&](int reader, std::uint64_t from, std::uint64_t to) {
        TSourceText& source = *readers[reader];
        source.MoveTo(from);
        return source.CountBlock(to);
      },
      threads != nullptr ? threads->Get(TRunThreads::Helper) : nullptr);
  if (!lines) return SkipRemainingLines();
  Line += *lines;
  return Line;
}

void TSourceText::Rewind() {
  if (BorrowedFd >= 0) {
    ResetBuffer();
    ReadsAtOffsets = true;
    Line = 0;
    return;
  }
  File = TFileHandle();
  ResetBuffer();
  Line = 0;
  File = TFileHandle(Files, Files.OpenForReading(Path));
}

void TSourceText::Close() {
  ResetBuffer();
  BorrowedFd = -1;
  File.Close();
}

}  // namespace sondrix
