// The source reader over arbitrary bytes, against the plain restatement of the line rules, with
// buffer sizes and short reads small enough that lines, CR LF pairs and Ctrl-Z marks straddle
// every boundary.
//   input: buffer-size byte, read-chunk byte, order byte (which lines are skipped or refused, and
//   how much of a line is kept), then the file's bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "MemoryFileSystem.h"
#include "ReferenceLines.h"
#include "source/SourceText.h"

using sondrix::TSourceText;
using sondrix::fuzz::Check;
using sondrix::fuzz::Printable;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t bufferSize = 1 + data[0] % 64;
  const std::size_t readChunk = data[1] % 17;  // 0: whatever the buffer takes
  const std::uint8_t order = data[2];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::vector<std::string> expected = sondrix::fuzz::ReferenceLines(bytes);
  const auto lineCount = static_cast<std::int64_t>(expected.size());

  sondrix::fuzz::TMemoryFileSystem files;
  files.Files["source"] = std::string(bytes);
  files.ReadChunk = readChunk;
  {
    TSourceText source(files, bufferSize);
    source.Open("source");

    // The count pass, as the run makes it.
    while (!source.AtEnd())
      source.SkipLine();
    Check(source.LineNumber() == lineCount, "SkipLine counts the reference's lines");

    // Every line read whole, then empty texts past the end.
    source.Rewind();
    Check(source.LineNumber() == 0, "Rewind resets the line number");
    for (std::size_t i = 0; i < expected.size(); ++i) {
      Check(!source.AtEnd(), "not at the end before the last line");
      const std::string_view line = source.ReadLine();
      Check(line == expected[i], "ReadLine gives the reference's line",
            "line " + std::to_string(i + 1) + ": got " + Printable(line) + ", expected " +
                Printable(expected[i]));
      Check(source.LineNumber() == static_cast<std::int64_t>(i) + 1, "one line number per line");
    }
    Check(source.AtEnd(), "at the end after the last line");
    for (int extra = 1; extra <= 2; ++extra) {
      Check(source.ReadLine().empty(), "past the end a line is empty");
      Check(source.LineNumber() == lineCount + extra, "reads past the end are counted");
    }

    // Each line read, then read again after a move back to its start, as the walk reads a
    // station record twice: the buffer keeps the file's bytes, a line's dropped CRs included.
    source.Rewind();
    std::vector<std::uint64_t> offsets;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      offsets.push_back(source.Offset());
      const std::string first(source.ReadLine());
      Check(source.MoveTo(offsets.back()), "MoveTo goes back to a line's start");
      const std::string_view again = source.ReadLine();
      Check(first == expected[i] && again == expected[i],
            "a line read again after a move back gives the reference's line",
            "line " + std::to_string(i + 1) + ": got " + Printable(first) + ", then " +
                Printable(again));
    }
    Check(source.AtEnd(), "the pass with moves back ends with the file");

    // A second reader of the same descriptor, at the line starts, last first.
    {
      TSourceText second(files, bufferSize);
      second.ReadFileOf(source);
      for (std::size_t i = offsets.size(); i-- > 0;) {
        Check(second.MoveTo(offsets[i]), "a second reader moves to a line's start");
        Check(second.ReadLine() == expected[i], "a second reader gives the reference's line",
              "line " + std::to_string(i + 1));
      }
    }

    // Skips and reads mixed: a skipped line must not disturb the next one.
    source.Rewind();
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if ((order >> (i % 8)) & 1) {
        source.SkipLine();
      } else {
        Check(source.ReadLine() == expected[i], "ReadLine after SkipLine gives the right line");
      }
    }
    Check(source.AtEnd(), "mixed pass ends with the file");

    // Lines taken in batches, each refusing a line now and then, and ReadLineStart for the rest.
    source.Rewind();
    std::size_t next = 0;
    unsigned offered = 0;
    const std::size_t most = 1 + order % 80;
    while (!source.AtEnd()) {
      const std::int64_t taken = source.ReadBufferedLines(most, [&](std::string_view line) {
        if ((order >> (offered++ % 8)) & 1) return false;
        Check(next < expected.size() && line == std::string_view(expected[next]).substr(0, most),
              "ReadBufferedLines gives the reference's line start",
              "line " + std::to_string(next + 1) + ": got " + Printable(line));
        ++next;
        return true;
      });
      Check(source.LineNumber() == static_cast<std::int64_t>(next),
            "ReadBufferedLines counts the lines it takes");
      if (taken == 0) {
        Check(next < expected.size() &&
                  source.ReadLineStart(most) == std::string_view(expected[next]).substr(0, most),
              "ReadLineStart after ReadBufferedLines gives the right line");
        ++next;
      }
    }
    Check(next == expected.size(), "the batches and the lines between them end with the file");
    source.Close();
    Check(!source.IsOpen(), "Close closes");
  }
  Check(files.OpenCount() == 0, "no descriptor left open");
  Check(files.Files["source"] == bytes, "the source is only read");
  return 0;
}
