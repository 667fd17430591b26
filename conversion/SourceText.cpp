#include "SourceText.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <vector>

#include "WorkerThread.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sondrix {

namespace {

constexpr char LineFeed = '\n';
constexpr char CarriageReturn = '\r';
constexpr char EndMark = '\x1a';  // Ctrl-Z

// A CR never belongs to a line's text: it either starts a CR LF line end or is dropped. Removes
// them in place and returns the new length.
std::size_t DropCarriageReturns(char* text, std::size_t length) {
  char* cr = static_cast<char*>(std::memchr(text, CarriageReturn, length));
  if (cr == nullptr) return length;
  char* out = cr;
  for (const char* in = cr + 1; in != text + length; ++in) {
    if (*in != CarriageReturn) *out++ = *in;
  }
  return static_cast<std::size_t>(out - text);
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

// The length of a line's text once its CRs are dropped; `firstCr` is where the first one stands.
std::size_t KeptLength(char* text, std::size_t length, std::size_t firstCr) {
  if (firstCr == length) return length;
  // The CR of a CR LF line end, the only one in most lines.
  if (firstCr == length - 1) return length - 1;
  return DropCarriageReturns(text, length);
}

// How many LF bytes [data, data + size) holds.
std::int64_t CountLineFeeds(const char* data, std::size_t size) {
  std::int64_t count = 0;
  std::size_t at = 0;
#if defined(__SSE2__)
  // 16 bytes a step, each compare adding 1 to a byte counter: about 6 times std::count at -O2.
  const __m128i lineFeeds = _mm_set1_epi8(LineFeed);
  while (size - at >= 16) {
    // A byte counter holds at most 255 steps before the sums are taken.
    const std::size_t steps = std::min<std::size_t>((size - at) / 16, 255);
    __m128i counters = _mm_setzero_si128();
    for (std::size_t step = 0; step < steps; ++step, at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(bytes, lineFeeds));
    }
    const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
    count += _mm_cvtsi128_si64(sums) + _mm_extract_epi16(sums, 4);
  }
#endif
  return count + std::count(data + at, data + size, LineFeed);
}

}  // namespace

TSourceText::TSourceText(TFileSystem& files, std::size_t bufferSize)
    : Files(files),
      BufferStorage(std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(bufferSize, 1) +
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
  Line = 0;
}

bool TSourceText::MoveTo(std::uint64_t offset) {
  Pending.clear();
  // Back over a line whose CRs were dropped in place, the buffer no longer holds what the file
  // does: read it again.
  if (offset >= BufferOffset && offset - BufferOffset <= End &&
      !(ChangedInPlace && offset - BufferOffset < Begin)) {
    // Past a Ctrl-Z is past the source's end, which is where the Ctrl-Z stands.
    Begin = std::min(static_cast<std::size_t>(offset - BufferOffset), EndMarkAt);
    return true;
  }
  if (!CanMove()) return false;
  ReadsAtOffsets = true;
  Begin = End = EndMarkAt = 0;
  ChangedInPlace = false;
  Exhausted = false;
  BufferOffset = ReadOffset = offset;
  return true;
}

void TSourceText::ResetBuffer() {
  ReadsAtOffsets = false;
  ChangedInPlace = false;
  BufferOffset = ReadOffset = 0;
  Begin = End = EndMarkAt = 0;
  Exhausted = false;
  Pending.clear();
}

bool TSourceText::Fill() {
  if (!IsOpen()) throw std::logic_error("source text is not open");
  BufferOffset = ReadOffset;
  Begin = End = EndMarkAt = 0;
  ChangedInPlace = false;
  if (Exhausted) return false;
  // Once at offsets, always: a reader sharing the descriptor (ReadFileOf) must not move this one.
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
    const TLineScan scan = ScanLine(Buffer.data(), Begin, std::min(End, EndMarkAt));
    const TLineEnd end = FindLineEnd(scan.LineFeed, scan.FirstCr, End, EndMarkAt);
    char* text = Buffer.data() + Begin;
    const std::size_t length = end.TextEnd - Begin;
    const std::size_t firstCr = end.FirstCr - Begin;
    // A CR before the text's last byte: dropping it moves the bytes after it in place.
    if constexpr (KeepText) ChangedInPlace = ChangedInPlace || firstCr + 1 < length;
    if (end.Found) {
      Begin = end.AtEndMark ? end.TextEnd : end.TextEnd + 1;
      ++Line;
      if constexpr (!KeepText) return {};
      const std::size_t kept = KeptLength(text, length, firstCr);
      if (Pending.empty()) return {text, std::min(kept, most)};
      Pending.append(text, std::min(kept, most - Pending.size()));
      return Pending;
    }
    // The line crosses the end of the buffer: keep what we have, up to `most`, and read on.
    if constexpr (KeepText) {
      if (Pending.size() < most) {
        Pending.append(text, std::min(DropCarriageReturns(text, length), most - Pending.size()));
      }
    }
    if (!Fill()) {
      ++Line;
      return KeepText ? std::string_view(Pending) : std::string_view();
    }
  }
}

std::int64_t TSourceText::SkipRemainingLines() {
  const TBlockCount count = CountBlock(std::numeric_limits<std::uint64_t>::max());
  // A line has begun when bytes follow the last LF: it counts once its end is reached.
  Line += count.LineFeeds + (count.HasBytes && !count.EndsInLineFeed ? 1 : 0);
  return Line;
}

TSourceText::TBlockCount TSourceText::CountBlock(std::uint64_t limit) {
  TBlockCount count;
  while (Offset() < limit) {
    if (Begin == End && !Fill()) {
      count.SourceEnds = true;
      return count;
    }
    const std::size_t stop = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::min(EndMarkAt, End), limit - BufferOffset));
    if (stop > Begin) {
      count.LineFeeds += CountLineFeeds(Buffer.data() + Begin, stop - Begin);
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

std::int64_t TSourceText::CountRemainingLines(std::size_t blockSize) {
  blockSize = std::max<std::size_t>(blockSize, 1);
  // With one processor a second thread would only take turns with this one.
  if (!CanMove() || AvailableProcessors() < 2) return SkipRemainingLines();
  TSourceText other(Files);
  other.ReadFileOf(*this);
  const std::uint64_t start = Offset();
  // The first block at which the source ends, once a thread has found it: no thread reads past.
  std::atomic<std::uint64_t> endBlock{std::numeric_limits<std::uint64_t>::max()};
  const auto countBlocks = [&](TSourceText& reader, std::uint64_t first,
                               std::vector<TBlockCount>& counts) {
    for (std::uint64_t block = first; block < endBlock.load(std::memory_order_relaxed);
         block += 2) {
      reader.MoveTo(start + block * blockSize);
      counts.push_back(reader.CountBlock(start + (block + 1) * blockSize));
      if (counts.back().SourceEnds) {
        std::uint64_t known = endBlock.load(std::memory_order_relaxed);
        while (block < known && !endBlock.compare_exchange_weak(known, block)) {
        }
        return;
      }
    }
  };
  std::vector<TBlockCount> odd;
  std::exception_ptr otherFailure;
  std::vector<TBlockCount> even;
  {
    TWorkerThread helper([&] {
      try {
        countBlocks(other, 1, odd);
      } catch (...) {
        otherFailure = std::current_exception();
      }
    });
    if (!helper.Started()) return SkipRemainingLines();
    helper.Run();
    // The second thread is waited for even when this one fails: it reads through this descriptor.
    try {
      countBlocks(*this, 0, even);
    } catch (...) {
      endBlock.store(0, std::memory_order_relaxed);
      helper.Wait();
      throw;
    }
    helper.Wait();
  }
  // In the order of the blocks, to the first one at which the source ends.
  std::int64_t lineFeeds = 0;
  bool lineBegun = false;
  for (std::uint64_t block = 0;; ++block) {
    const std::vector<TBlockCount>& counts = block % 2 == 0 ? even : odd;
    const std::size_t at = static_cast<std::size_t>(block / 2);
    if (at >= counts.size()) {
      // The other thread stopped there: its read failed.
      if (otherFailure) std::rethrow_exception(otherFailure);
      break;
    }
    const TBlockCount& count = counts[at];
    lineFeeds += count.LineFeeds;
    if (count.HasBytes) lineBegun = !count.EndsInLineFeed;
    if (count.SourceEnds) break;
  }
  Line += lineFeeds + (lineBegun ? 1 : 0);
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
