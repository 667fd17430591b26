#include "SourceText.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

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
};

// `endMark` is where the first Ctrl-Z at or after `from` stands; `to` when there is none.
TLineEnd FindLineEnd(const char* data, std::size_t from, std::size_t to, std::size_t endMark) {
  const std::size_t limit = std::min(to, endMark);
  const char* start = data + from;
  if (const char* lf = static_cast<const char*>(std::memchr(start, LineFeed, limit - from))) {
    return {from + static_cast<std::size_t>(lf - start), true, false};
  }
  if (endMark < to) return {endMark, true, true};
  return {to, false, false};
}

}  // namespace

TSourceText::TSourceText(TFileSystem& files, std::size_t bufferSize)
    : Files(files), Buffer(std::max<std::size_t>(bufferSize, 1)) {}

void TSourceText::Open(const std::string& path) {
  if (File.IsOpen()) File = TFileHandle();
  ResetBuffer();
  Path = path;
  File = TFileHandle(Files, Files.OpenForReading(path));
  Line = 0;
}

void TSourceText::ResetBuffer() {
  Begin = End = EndMarkAt = 0;
  Exhausted = false;
  Pending.clear();
}

bool TSourceText::Fill() {
  if (!File.IsOpen()) throw std::logic_error("source text is not open");
  Begin = End = EndMarkAt = 0;
  if (Exhausted) return false;
  const std::size_t got = Files.Read(File.Descriptor(), Buffer);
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
  return NextLine<true>();
}

void TSourceText::SkipLine() {
  NextLine<false>();
}

template <bool KeepText>
std::string_view TSourceText::NextLine() {
  if constexpr (KeepText) Pending.clear();
  if (AtEnd()) {
    ++Line;
    return {};
  }
  for (;;) {
    const TLineEnd end = FindLineEnd(Buffer.data(), Begin, End, EndMarkAt);
    char* text = Buffer.data() + Begin;
    const std::size_t length = end.TextEnd - Begin;
    if (end.Found) {
      Begin = end.AtEndMark ? end.TextEnd : end.TextEnd + 1;
      ++Line;
      if constexpr (!KeepText) return {};
      const std::size_t kept = DropCarriageReturns(text, length);
      if (Pending.empty()) return {text, kept};
      Pending.append(text, kept);
      return Pending;
    }
    // The line crosses the end of the buffer: keep what we have and read on.
    if constexpr (KeepText) Pending.append(text, DropCarriageReturns(text, length));
    if (!Fill()) {
      ++Line;
      return KeepText ? std::string_view(Pending) : std::string_view();
    }
  }
}

void TSourceText::Rewind() {
  File = TFileHandle();
  ResetBuffer();
  Line = 0;
  File = TFileHandle(Files, Files.OpenForReading(Path));
}

void TSourceText::Close() {
  ResetBuffer();
  File.Close();
}

}  // namespace sondrix
