#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TestSupport.h"
#include "port/SystemFileSystem.h"
#include "source/SourceText.h"

namespace sondrix {
namespace {

using test::TTempDir;
using test::WriteFile;

struct TLineCase {
  const char* Name;
  std::string Bytes;
  std::vector<std::string> Lines;
};

// Reads every line the way the run's count pass does, and checks the texts.
std::vector<std::string> ReadAll(const std::string& path, std::size_t bufferSize) {
  TSystemFileSystem files;
  TSourceText source(files, bufferSize);
  source.Open(path);
  std::vector<std::string> lines;
  while (!source.AtEnd())
    lines.emplace_back(source.ReadLine());
  EXPECT_EQ(source.LineNumber(), static_cast<std::int64_t>(lines.size()));
  return lines;
}

std::int64_t CountBySkipping(const std::string& path, std::size_t bufferSize) {
  TSystemFileSystem files;
  TSourceText source(files, bufferSize);
  source.Open(path);
  while (!source.AtEnd())
    source.SkipLine();
  return source.LineNumber();
}

// The count pass in whole buffers, after reading `linesFirst` lines one by one; leaves the source
// at its end.
std::int64_t CountInBulk(const std::string& path, std::size_t bufferSize, int linesFirst) {
  TSystemFileSystem files;
  TSourceText source(files, bufferSize);
  source.Open(path);
  for (int i = 0; i < linesFirst && !source.AtEnd(); ++i)
    source.ReadLine();
  const std::int64_t count = source.SkipRemainingLines();
  EXPECT_EQ(count, source.LineNumber());
  EXPECT_TRUE(source.AtEnd());
  return count;
}

class LineRules : public testing::TestWithParam<TLineCase> {};

TEST_P(LineRules, SplitsLinesAtEveryBufferSize) {
  const TLineCase& c = GetParam();
  TTempDir dir;
  const std::string path = dir.Path("source.dat");
  WriteFile(path, c.Bytes);
  // Tiny buffers put every line end, CR and Ctrl-Z on a buffer boundary somewhere.
  for (const std::size_t bufferSize : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                       std::size_t{7}, TSourceText::DefaultBufferSize}) {
    SCOPED_TRACE("buffer " + std::to_string(bufferSize));
    EXPECT_EQ(ReadAll(path, bufferSize), c.Lines);
    const auto lineCount = static_cast<std::int64_t>(c.Lines.size());
    EXPECT_EQ(CountBySkipping(path, bufferSize), lineCount);
    for (const int linesFirst : {0, 1, 2})
      EXPECT_EQ(CountInBulk(path, bufferSize, linesFirst), lineCount)
          << linesFirst << " read first";
  }
}

const std::string Z(1, '\x1a');

INSTANTIATE_TEST_SUITE_P(
    Table, LineRules,
    testing::Values(TLineCase{"Empty", "", {}},
                    TLineCase{"CrLfEnded", "L1\r\nL2\r\n", {"L1", "L2"}},
                    TLineCase{"LastLineWithoutEnd", "L1\r\nL2", {"L1", "L2"}},
                    TLineCase{"EmptyLastLine", "L1\r\nL2\r\n\r\n", {"L1", "L2", ""}},
                    TLineCase{"CtrlZAfterLastEnd", "L1\r\nL2\r\n" + Z, {"L1", "L2"}},
                    TLineCase{"CtrlZEndsLastLine", "L1\r\nL2" + Z, {"L1", "L2"}},
                    TLineCase{"LfEnded", "L1\nL2\n", {"L1", "L2"}},
                    TLineCase{"OnlyCrLf", "\r\n", {""}}, TLineCase{"OnlyCtrlZ", Z, {}},
                    TLineCase{"CtrlZStopsTheFile", "L1\r\n" + Z + "\r\nL3\r\n", {"L1"}},
                    TLineCase{"LoneCrDropped", "A\rB\r\nC", {"AB", "C"}},
                    TLineCase{"CrAtEndOfFile", "L1\r\nL2\r", {"L1", "L2"}},
                    TLineCase{"LoneCrAsLastByte", "L1\r\n\r", {"L1", ""}},
                    TLineCase{"CtrlZInsideLineEndsFile", "AB" + Z + "CD\r\nEF\r\n", {"AB"}},
                    TLineCase{"NulAndHighBytesKept",
                              std::string("A\0B\xff\xe9\r\n", 7),
                              {std::string("A\0B\xff\xe9", 5)}},
                    TLineCase{"ManyCrs", "\r\r\rX\r\r\n\r", {"X", ""}},
                    // More line ends than one step of the bulk count holds.
                    TLineCase{"ThousandsOfEmptyLines", std::string(5000, '\n') + "Z",
                              [] {
                                std::vector<std::string> lines(5000);
                                lines.emplace_back("Z");
                                return lines;
                              }()}),
    [](const testing::TestParamInfo<TLineCase>& param) { return param.param.Name; });

// Real files read with plain reads only, as from a pipe: a move has to stay inside the buffer.
class TPlainReads final : public TFileSystem {
 public:
  bool FileExists(const std::string& path) override { return Files.FileExists(path); }
  int OpenForReading(const std::string& path) override { return Files.OpenForReading(path); }
  int OpenForWriting(const std::string& path) override { return Files.OpenForWriting(path); }
  std::size_t Read(int fd, std::span<char> buffer) override { return Files.Read(fd, buffer); }
  void Write(int fd, std::span<const char> bytes) override { Files.Write(fd, bytes); }
  void Close(int fd) override { Files.Close(fd); }
  void RemoveOpenFile(const std::string& path, int fd) override { Files.RemoveOpenFile(path, fd); }

 private:
  TSystemFileSystem Files;
};

// Lines holding a CR that is not a CR LF's. Each is read whole and cut to several lengths; its
// text is built aside, and the buffer must still hold the file's bytes afterwards.
struct TLoneCrCase {
  const char* Name;
  std::string Bytes;
  std::vector<std::string> Lines;
};

void PrintTo(const TLoneCrCase& c, std::ostream* out) {
  *out << c.Name;
}

class LoneCrLines : public testing::TestWithParam<TLoneCrCase> {};

// The lines from the reader's current position to the end, cut to `most`, with their offsets.
struct TLinesRead {
  std::vector<std::string> Texts;
  std::vector<std::uint64_t> Offsets;
};

TLinesRead RestOf(TSourceText& source, std::size_t most) {
  TLinesRead read;
  while (!source.AtEnd()) {
    read.Offsets.push_back(source.Offset());
    read.Texts.emplace_back(most == std::string::npos ? source.ReadLine()
                                                      : source.ReadLineStart(most));
  }
  return read;
}

std::vector<std::string> Cut(const std::vector<std::string>& lines, std::size_t most) {
  std::vector<std::string> cut;
  for (const std::string& line : lines)
    cut.push_back(line.substr(0, most));
  return cut;
}

TEST_P(LoneCrLines, AreReadRightAndLeaveTheBufferAsTheFileIs) {
  const TLoneCrCase& c = GetParam();
  TTempDir dir;
  const std::string path = dir.Path("source.dat");
  WriteFile(path, c.Bytes);
  TSystemFileSystem files;
  // Tiny buffers put each CR on a buffer boundary somewhere: first byte, last byte, before the LF.
  for (const std::size_t bufferSize :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{5},
        std::size_t{7}, TSourceText::DefaultBufferSize}) {
    for (const std::size_t most : {std::string::npos, std::size_t{0}, std::size_t{1},
                                   std::size_t{2}, std::size_t{4}, std::size_t{9}}) {
      SCOPED_TRACE("buffer " + std::to_string(bufferSize) + ", most " + std::to_string(most));
      const std::vector<std::string> expected = Cut(c.Lines, most);
      TSourceText source(files, bufferSize);
      source.Open(path);
      const TLinesRead first = RestOf(source, most);
      ASSERT_EQ(first.Texts, expected);
      EXPECT_EQ(source.LineNumber(), static_cast<std::int64_t>(expected.size()));

      // Back to each line, last first: the same texts, whether from the buffer or the file.
      for (std::size_t i = expected.size(); i-- > 0;) {
        ASSERT_TRUE(source.MoveTo(first.Offsets[i]));
        EXPECT_EQ(
            std::string(most == std::string::npos ? source.ReadLine() : source.ReadLineStart(most)),
            expected[i])
            << "line " << i + 1 << " again";
      }
      // From the first line on once more.
      ASSERT_TRUE(source.MoveTo(0));
      EXPECT_EQ(RestOf(source, most).Texts, expected);

      // A second reader of the same descriptor, at the same offsets.
      TSourceText second(files, bufferSize);
      second.ReadFileOf(source);
      for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(second.MoveTo(first.Offsets[i]));
        EXPECT_EQ(std::string(second.ReadLineStart(most)), expected[i]) << "line " << i + 1;
      }
    }
  }
}

// Without reads at an offset a move back stays inside the buffer, which must hold the file's
// bytes still after lines whose CRs were dropped. The last line is left unread: reading past the
// end of a file without a final LF refills the buffer.
TEST_P(LoneCrLines, MoveBackInsideTheBufferWithPlainReads) {
  const TLoneCrCase& c = GetParam();
  TTempDir dir;
  const std::string path = dir.Path("source.dat");
  WriteFile(path, c.Bytes);
  TPlainReads files;
  TSourceText source(files);
  source.Open(path);
  const std::size_t held = c.Lines.size() - 1;
  std::vector<std::uint64_t> offsets;
  for (std::size_t i = 0; i < held; ++i) {
    offsets.push_back(source.Offset());
    ASSERT_EQ(source.ReadLine(), c.Lines[i]);
  }
  for (std::size_t i = held; i-- > 0;) {
    ASSERT_TRUE(source.MoveTo(offsets[i])) << "line " << i + 1;
    for (std::size_t j = i; j < held; ++j)
      EXPECT_EQ(source.ReadLine(), c.Lines[j]) << "line " << j + 1 << " again from " << i + 1;
  }
}

// The batches stop at a line with a lone CR, which ReadLineStart then takes; the lines after it
// are batched again from the unchanged buffer.
TEST_P(LoneCrLines, BatchesAndSingleLinesTakeTurns) {
  const TLoneCrCase& c = GetParam();
  TTempDir dir;
  const std::string path = dir.Path("source.dat");
  WriteFile(path, c.Bytes);
  TSystemFileSystem files;
  for (const std::size_t bufferSize : {std::size_t{3}, TSourceText::DefaultBufferSize}) {
    for (const std::size_t most : {std::size_t{2}, std::size_t{100}}) {
      SCOPED_TRACE("buffer " + std::to_string(bufferSize) + ", most " + std::to_string(most));
      TSourceText source(files, bufferSize);
      source.Open(path);
      std::vector<std::string> read;
      while (!source.AtEnd()) {
        const std::int64_t taken = source.ReadBufferedLines(most, [&](std::string_view line) {
          read.emplace_back(line);
          return true;
        });
        if (taken == 0) read.emplace_back(source.ReadLineStart(most));
      }
      EXPECT_EQ(read, Cut(c.Lines, most));
      EXPECT_EQ(source.LineNumber(), static_cast<std::int64_t>(c.Lines.size()));
    }
  }
}

// The count pass on two threads in blocks that split CR LF pairs and lone CRs.
TEST_P(LoneCrLines, CountPassInBlocksCountsTheLines) {
  const TLoneCrCase& c = GetParam();
  TTempDir dir;
  const std::string path = dir.Path("source.dat");
  WriteFile(path, c.Bytes);
  TSystemFileSystem files;
  for (const std::size_t blockSize :
       {std::size_t{1}, std::size_t{2}, std::size_t{5}, TSourceText::DefaultCountBlockSize}) {
    TSourceText source(files, 4);
    source.Open(path);
    EXPECT_EQ(source.CountRemainingLines(blockSize), static_cast<std::int64_t>(c.Lines.size()))
        << "blocks of " << blockSize;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoneCrLines,
    testing::Values(TLoneCrCase{"InTheMiddle", "abc\rdef\r\nnext\r\n", {"abcdef", "next"}},
                    TLoneCrCase{"BeforeTheCrLf", "ab\r\r\ncd\n", {"ab", "cd"}},
                    TLoneCrCase{"BeforeAnLf", "abcd\r\r\nx\r\n", {"abcd", "x"}},
                    TLoneCrCase{"SeveralInOneLine", "a\rb\rc\r\nd\r\re\n", {"abc", "de"}},
                    TLoneCrCase{"FirstByteOfALine", "x\r\n\rabcdef\r\ny", {"x", "abcdef", "y"}},
                    TLoneCrCase{"LineOfCrsOnly", "x\r\n\r\r\r\ny\n", {"x", "", "y"}},
                    TLoneCrCase{"LastByteOfTheFile", "abc\r\nde\rfgh\r", {"abc", "defgh"}},
                    TLoneCrCase{"BeforeACtrlZ", "ab\r\ncd\ref\r\x1atail\r\n", {"ab", "cdef"}},
                    TLoneCrCase{"PastTheKeptStart",
                                "0123456789\rABCDEFGHIJ\r\nK\n",
                                {"0123456789ABCDEFGHIJ", "K"}},
                    TLoneCrCase{"NulAndHighBytesAround",
                                std::string("\0\r\xff\r\xe9\r\n!\n", 9),
                                {std::string("\0\xff\xe9", 3), "!"}},
                    TLoneCrCase{"PlainLinesAround",
                                "plain one\r\nlone\rcr\r\nplain two\nplain three\r\nx\ry\nlast\r\n",
                                {"plain one", "lonecr", "plain two", "plain three", "xy", "last"}},
                    // Longer than the window of 64 bytes that the batches look through.
                    TLoneCrCase{"LongLine",
                                std::string(70, 'a') + "\r" + std::string(70, 'b') + "\r\nend\r\n",
                                {std::string(70, 'a') + std::string(70, 'b'), "end"}}),
    [](const testing::TestParamInfo<TLoneCrCase>& param) { return param.param.Name; });

TEST(SourceText, EmptyFileIsAtEndAndReadsEmptyTexts) {
  TTempDir dir;
  const std::string path = dir.Path("empty.dat");
  WriteFile(path, "");
  TSystemFileSystem files;
  TSourceText source(files);
  source.Open(path);
  EXPECT_TRUE(source.AtEnd());
  EXPECT_EQ(source.ReadLine(), "");
  EXPECT_EQ(source.LineNumber(), 1);
}

TEST(SourceText, ReadsPastTheEndAsEmptyLinesAndCountsThem) {
  TTempDir dir;
  const std::string path = dir.Path("ten.dat");
  std::string bytes;
  for (int i = 1; i <= 10; ++i)
    bytes += "line " + std::to_string(i) + "\r\n";
  WriteFile(path, bytes);
  TSystemFileSystem files;
  TSourceText source(files);
  source.Open(path);
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(source.ReadLine(), "line " + std::to_string(i));
  EXPECT_TRUE(source.AtEnd());
  for (int expected : {11, 12, 13}) {
    EXPECT_EQ(source.ReadLine(), "");
    EXPECT_EQ(source.LineNumber(), expected);
  }
}

TEST(SourceText, LongLinesAreReadWholeAcrossBuffers) {
  TTempDir dir;
  const std::string path = dir.Path("long.dat");
  const std::string longLine(1'000'000, 'x');
  WriteFile(path, "short\r\n" + longLine + "\r\n" + std::string(1000, 'y'));
  EXPECT_EQ(ReadAll(path, 4096),
            (std::vector<std::string>{"short", longLine, std::string(1000, 'y')}));
}

TEST(SourceText, RewindStartsOverAtLineZero) {
  TTempDir dir;
  const std::string path = dir.Path("r.dat");
  WriteFile(path, "first\r\nsecond\r\n");
  TSystemFileSystem files;
  TSourceText source(files, 3);
  source.Open(path);
  while (!source.AtEnd())
    source.SkipLine();
  EXPECT_EQ(source.LineNumber(), 2);
  source.Rewind();
  EXPECT_EQ(source.LineNumber(), 0);
  EXPECT_EQ(source.ReadLine(), "first");
  source.SetLineNumber(0);
  source.Rewind();
  EXPECT_EQ(source.ReadLine(), "first");
  EXPECT_EQ(source.ReadLine(), "second");
  EXPECT_EQ(source.LineNumber(), 2);
  source.Close();
  EXPECT_FALSE(source.IsOpen());
}

TEST(SourceText, LfAndCrLfFilesReadAlike) {
  TTempDir dir;
  WriteFile(dir.Path("lf.dat"), "a b\nc\n\nd");
  WriteFile(dir.Path("crlf.dat"), "a b\r\nc\r\n\r\nd");
  EXPECT_EQ(ReadAll(dir.Path("lf.dat"), 2), ReadAll(dir.Path("crlf.dat"), 2));
}

}  // namespace
}  // namespace sondrix
