#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileSystem.h"
#include "SourceText.h"
#include "TestSupport.h"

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
  TPosixFileSystem files;
  TSourceText source(files, bufferSize);
  source.Open(path);
  std::vector<std::string> lines;
  while (!source.AtEnd())
    lines.emplace_back(source.ReadLine());
  EXPECT_EQ(source.LineNumber(), static_cast<std::int64_t>(lines.size()));
  return lines;
}

std::int64_t CountBySkipping(const std::string& path, std::size_t bufferSize) {
  TPosixFileSystem files;
  TSourceText source(files, bufferSize);
  source.Open(path);
  while (!source.AtEnd())
    source.SkipLine();
  return source.LineNumber();
}

// The count pass in whole buffers, after reading `linesFirst` lines one by one; leaves the source
// at its end.
std::int64_t CountInBulk(const std::string& path, std::size_t bufferSize, int linesFirst) {
  TPosixFileSystem files;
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

TEST(SourceText, EmptyFileIsAtEndAndReadsEmptyTexts) {
  TTempDir dir;
  const std::string path = dir.Path("empty.dat");
  WriteFile(path, "");
  TPosixFileSystem files;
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
  TPosixFileSystem files;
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
  TPosixFileSystem files;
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
