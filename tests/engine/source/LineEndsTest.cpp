// The line-end finders' vector paths against their portable twins, which a processor without the
// vector instructions (or a run with PortablePaths) takes: the same line ends for LFs and CRs at
// every offset of a 16-byte step, CR LF split across two steps, and a reader of either twin
// giving the same lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "TestSupport.h"
#include "port/SystemFileSystem.h"
#include "source/LineEnds.h"
#include "source/SourceText.h"

namespace sondrix {
namespace {

using test::TTempDir;

constexpr std::size_t Span = 64;

// `Span` bytes to scan and the finders' room past them, of bytes that are no line end.
struct TBytes {
  std::array<char, Span + LineEndOverread> Data;
  TBytes() { Data.fill('x'); }
};

// What a scan tells its caller: the LF, and the first CR before it (a CR past the LF is the
// vector path's to report or not).
std::array<std::size_t, 2> Seen(TLineScan scan) {
  return {scan.LineFeed, std::min(scan.FirstCr, scan.LineFeed)};
}

TEST(LineEndsTest, ScanLineTwinsAgreeForEveryPlaceOfCrAndLf) {
  // Every start within a step, a CR and an LF anywhere in the next three steps (CR LF across a
  // step's end among them), each limit around them; and the bytes past the limit line ends too,
  // which must not be taken.
  for (std::size_t from = 0; from < 16; ++from) {
    for (std::size_t cr = from; cr <= from + 48; ++cr) {
      for (std::size_t lf = from; lf <= from + 48; ++lf) {
        for (const std::size_t limit : {lf, lf + 1, std::max(cr, lf) + 1, from + 48}) {
          if (limit <= from || limit > Span) continue;
          TBytes bytes;
          std::fill(bytes.Data.begin() + static_cast<std::ptrdiff_t>(limit), bytes.Data.end(),
                    '\n');
          bytes.Data[cr] = '\r';
          if (lf != cr) bytes.Data[lf] = '\n';
          const TLineScan vector = ScanLine<TCodePaths::Vector>(bytes.Data.data(), from, limit);
          const TLineScan portable = ScanLine<TCodePaths::Portable>(bytes.Data.data(), from, limit);
          ASSERT_EQ(Seen(vector), Seen(portable))
              << "from " << from << ", CR " << cr << ", LF " << lf << ", limit " << limit;
          ASSERT_LE(portable.LineFeed, limit);
        }
      }
    }
  }
}

TEST(LineEndsTest, WindowBitsTwinsAgreeForAnyBytesAndCount) {
  std::mt19937_64 random(5);
  for (int round = 0; round < 2000; ++round) {
    TBytes bytes;
    // Dense and sparse line ends, CR LF pairs straddling the quarters' edges.
    const unsigned every = 1 + static_cast<unsigned>(round % 9);
    for (char& byte : bytes.Data) {
      if (random() % every == 0) byte = random() % 2 == 0 ? '\n' : '\r';
    }
    for (std::size_t available = 0; available <= Span; ++available) {
      const TWindowBits vector = WindowBits<TCodePaths::Vector>(bytes.Data.data(), available);
      const TWindowBits portable = WindowBits<TCodePaths::Portable>(bytes.Data.data(), available);
      ASSERT_EQ(vector.LineFeeds, portable.LineFeeds) << round << ", " << available;
      ASSERT_EQ(vector.CarriageReturns, portable.CarriageReturns) << round << ", " << available;
    }
  }
}

TEST(LineEndsTest, CountLineFeedsTwinsAgreeAtEveryStartAndSize) {
  // Past 255 steps of 16 bytes the vector path's byte counters are summed: sizes around 4080.
  std::mt19937_64 random(9);
  std::vector<char> bytes(9000);
  for (char& byte : bytes)
    byte = random() % 3 == 0 ? '\n' : static_cast<char>(random() & 0xFF);
  for (std::size_t from = 0; from < 16; ++from) {
    for (std::size_t size = 0; from + size <= bytes.size();
         size += size < 100 ? 1 : (size > 4000 && size < 4200 ? 7 : 997)) {
      ASSERT_EQ(CountLineFeeds(bytes.data() + from, size, TCodePaths::Vector),
                CountLineFeeds(bytes.data() + from, size, TCodePaths::Portable))
          << from << ", " << size;
    }
  }
  // Every byte an LF: each counter of a step at its most.
  const std::vector<char> lineFeeds(255 * 16 * 2 + 5, '\n');
  EXPECT_EQ(CountLineFeeds(lineFeeds.data(), lineFeeds.size(), TCodePaths::Vector),
            static_cast<std::int64_t>(lineFeeds.size()));
}

// Every line as ReadLineStart and ReadBufferedLines give it, in turns, through one twin.
std::vector<std::string> ReadLines(const std::string& path, TCodePaths paths,
                                   std::size_t bufferSize) {
  TSystemFileSystem files;
  TSourceText source(files, bufferSize);
  source.SetCodePaths(paths);
  source.Open(path);
  std::vector<std::string> lines;
  bool batch = false;
  while (!source.AtEnd()) {
    if (batch) {
      // A batch of up to six lines; the one that stops it is read next, on its own.
      std::size_t taken = 0;
      source.ReadBufferedLines(40, [&](std::string_view line) {
        if (++taken == 7) return false;
        lines.emplace_back(line);
        return true;
      });
    } else {
      lines.emplace_back(source.ReadLineStart(40));
    }
    batch = !batch;
  }
  return lines;
}

TEST(LineEndsTest, ReadersOfEitherTwinGiveTheSameLines) {
  // Lines of every length up to a few windows, ending in LF, CR LF, CR CR LF, with lone CRs.
  std::mt19937_64 random(3);
  std::string text;
  const std::string_view ends[] = {"\n", "\r\n", "\r\r\n", "\n"};
  while (text.size() < 300000) {
    const std::size_t length = random() % 150;
    for (std::size_t i = 0; i < length; ++i)
      text += random() % 40 == 0 ? '\r' : static_cast<char>('a' + random() % 26);
    text += ends[random() % 4];
  }
  const TTempDir dir;
  const std::string path = dir.Path("lines.dat");
  test::WriteFile(path, text);
  for (const std::size_t bufferSize : {std::size_t{61}, std::size_t{4096}, std::size_t{65536}}) {
    SCOPED_TRACE(bufferSize);
    const std::vector<std::string> vector = ReadLines(path, TCodePaths::Vector, bufferSize);
    EXPECT_GT(vector.size(), 3000U);
    EXPECT_TRUE(vector == ReadLines(path, TCodePaths::Portable, bufferSize));
  }
  TSystemFileSystem files;
  TSourceText counted(files);
  counted.SetCodePaths(TCodePaths::Portable);
  counted.Open(path);
  EXPECT_EQ(counted.CountRemainingLines(4096, 2),
            static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n')));
}

}  // namespace
}  // namespace sondrix
