// The shortcuts of the hot path against the plain operations they stand for: cells decoded
// straight into the data part or the output block, the layouts' cell cutters, the number text
// of thousandths, lines read only as far as the layouts look, and blocks written on a thread of
// their own.
#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "LayoutRun.h"
#include "SheetHeaders.h"
#include "SourceGenerator.h"
#include "TestSupport.h"
#include "core/ConversionError.h"
#include "formats/odv/CellCutter.h"
#include "formats/odv/OdvSheetWriter.h"
#include "layouts/PositionFields.h"
#include "layouts/RecordFields.h"
#include "layouts/tgm31/Layout31.h"
#include "layouts/tgm511/Layout511.h"
#include "numbers/Coordinates.h"
#include "numbers/FieldSpec.h"
#include "numbers/ParseNumber.h"
#include "port/SystemFileSystem.h"
#include "sondrix/IoError.h"
#include "sondrix/LayoutCatalog.h"
#include "source/SourceText.h"

namespace sondrix {
namespace {

using test::Layout31Header;
using test::Layout511Header;

struct TFieldTable {
  const char* Name;
  std::span<const TFieldSpec> Fields;
  TBlankPatterns Blanks;
};

// The layouts' tables, and one of odd entries: before column 1, empty, all decimals, wide, and
// as wide as a field can be.
constexpr TFieldSpec OddFields[] = {{-3, 5, 2},  {0, 1, 0}, {4, 0, 0}, {2, 3, 3},
                                    {70, 30, 7}, {1, 1, 1}, {9, 2, 0}, {50, 2147483647, 2}};
constexpr std::string_view OddBlanks[] = {" ", "  ", "\t"};
const TFieldTable Tables[] = {{"layout 511", Layout511Fields, Layout511BlankPatterns},
                              {"layout 31", Layout31Fields, Layout31BlankPatterns},
                              {"odd", OddFields, OddBlanks}};

// Lines that hit every branch of cutting and decoding: empty, short, blank runs of every
// length, signs, TABs, CRs inside, high bytes, and lines far longer than any field.
std::vector<std::string> SampleLines() {
  std::vector<std::string> lines = {"", " ", "     ", std::string(76, ' '), std::string(120, '9')};
  const std::string alphabet = "0123456789     -+.,\tAbz\x80\xFF\r";
  std::uint64_t state = 12345;
  for (int i = 0; i < 3000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto length = static_cast<std::size_t>((state >> 33) % 100);
    std::string line;
    for (std::size_t c = 0; c < length; ++c) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      line += alphabet[(state >> 33) % alphabet.size()];
    }
    lines.push_back(line);
  }
  return lines;
}

// The cell as the format defines it: TAB, the value or one blank, TAB, the flag "1".
std::string ReferenceCell(const TDecodedField& field) {
  return "\t" + (field.IsBlank ? std::string(" ") : field.Text) + "\t1";
}

std::string ReferenceDataPart(std::string_view line, const TFieldTable& table) {
  std::string dataPart;
  for (const TFieldSpec& spec : table.Fields)
    dataPart += ReferenceCell(DecodeField(line, spec, table.Blanks));
  return dataPart;
}

TEST(DirectCells, AppendCellFromTheLineEqualsTheDecodedReference) {
  const std::vector<std::string> lines = SampleLines();
  for (const TFieldTable& table : Tables) {
    int mismatches = 0;
    for (const std::string& line : lines) {
      std::string dataPart = "kept";
      for (const TFieldSpec& spec : table.Fields)
        TOdvSheetWriter::AppendCell(dataPart, line, spec, table.Blanks);
      if (dataPart != "kept" + ReferenceDataPart(line, table) && ++mismatches <= 5) {
        ADD_FAILURE() << table.Name << ": line '" << line << "' gives '" << dataPart << "'";
      }
    }
    EXPECT_EQ(mismatches, 0) << table.Name;
  }
}

// Rows whose data part the writer decodes itself: the same file as rows built apart, whatever
// the block size, including blocks smaller than one row and a row across every block boundary.
TEST(DirectCells, WriteRowFromTheLineWritesTheSameFileWithAnyBlockSize) {
  test::TTempDir dir;
  std::vector<std::string> lines = SampleLines();
  lines.resize(200);
  for (const TFieldTable& table : Tables) {
    std::string expected = std::string(Layout511Header) + "\r\n";
    for (const std::string& line : lines)
      expected += "0042-9907\t012-01\tB\t07/15/1999\t08:45\t-34.25\t44.333\t1250" +
                  ReferenceDataPart(line, table) + "\r\n";
    for (const std::size_t blockSize :
         {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{333}, std::size_t{4096}}) {
      TSystemFileSystem files;
      const std::string path = dir.Path("rows.txt");
      TOdvSheetWriter writer(files, blockSize);
      writer.Open(path);
      writer.WriteHeader(Layout511Header);
      for (const std::string& line : lines) {
        writer.WriteRow("0042-9907\t", "012-01\tB\t07/15/1999\t08:45\t-34.25\t44.333\t1250", line,
                        table.Fields, table.Blanks);
      }
      writer.Close();
      EXPECT_EQ(test::ReadFile(path), expected) << table.Name << ", block size " << blockSize;
    }
  }
}

// The cutters exactly as the converters instantiate them.
using T511Cells =
    TCellCutter<Layout511Fields, Layout511BlankPatterns, TShortRecords::PadWithBlanks>;
using T31Cells = TCellCutter<Layout31Fields, Layout31BlankPatterns, TShortRecords::CutAsRead>;

// What a layout's cutter must give: layout 511 brings a short record to 76 characters with
// blanks first, layout 31 cuts it as read.
std::string ReferenceLayoutDataPart(std::string_view line, bool padded) {
  std::string record(line);
  if (padded && record.size() < 76) record.resize(76, ' ');
  return ReferenceDataPart(record, Tables[padded ? 0 : 1]);
}

template <class TCells>
std::string CutterDataPart(std::string_view line) {
  std::string dataPart(TCells::MaxDataPartSize, '#');
  const char* end = TCells::Put(line, dataPart.data());
  dataPart.resize(static_cast<std::size_t>(end - dataPart.data()));
  return dataPart;
}

// The odd sample lines, generated data records of both layouts, every length of a record up to
// past its fields, and fields that are blank but for one byte at either end.
std::vector<std::string> CutterLines() {
  std::vector<std::string> lines = SampleLines();
  for (const auto layout :
       {gensource::TSourceLayout::Layout511, gensource::TSourceLayout::Layout31}) {
    gensource::TSourceGenerator generator({layout, gensource::TLineEnds::Lf, 3});
    std::string text;
    for (int i = 0; i < 200; ++i)
      generator.AppendStation(text);
    for (std::size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos;
         begin = end + 1) {
      lines.push_back(text.substr(begin, end - begin));
    }
  }
  const std::string full =
      "00002512000000 10023603012200000004547  5    98719374175     76594 502  9 43";
  for (std::size_t length = 0; length <= full.size() + 3; ++length)
    lines.push_back((full + "XYZ").substr(0, length));
  for (std::size_t at = 0; at < 80; ++at) {
    std::string line(80, ' ');
    line[at] = '7';
    lines.push_back(line);
    lines.push_back(line.substr(0, at + 1));
  }
  return lines;
}

TEST(CellCutters, EachLayoutsCutterEqualsTheDecodedReference) {
  int mismatches = 0;
  for (const std::string& line : CutterLines()) {
    const std::string cut511 = CutterDataPart<T511Cells>(line);
    const std::string cut31 = CutterDataPart<T31Cells>(line);
    if (cut511 != ReferenceLayoutDataPart(line, true) && ++mismatches <= 5)
      ADD_FAILURE() << "layout 511: line '" << line << "' gives '" << cut511 << "'";
    if (cut31 != ReferenceLayoutDataPart(line, false) && ++mismatches <= 5)
      ADD_FAILURE() << "layout 31: line '" << line << "' gives '" << cut31 << "'";
  }
  EXPECT_EQ(mismatches, 0);
}

// Rows through a cutter land in the block or go aside near its end: the file is the same at any
// block size, and nothing past a row's end survives in it.
TEST(CellCutters, WriteRowThroughACutterWritesTheSameFileWithAnyBlockSize) {
  test::TTempDir dir;
  std::vector<std::string> lines = CutterLines();
  lines.resize(400);
  const std::string_view cruise = "0042-9907\t";
  const std::string_view station = "012-01\tB\t07/15/1999\t08:45\t-34.25\t44.333\t1250";
  const std::string rowStart = std::string(cruise) + std::string(station);
  for (const bool padded : {true, false}) {
    std::string expected = std::string(Layout511Header) + "\r\n";
    for (const std::string& line : lines)
      expected += std::string(cruise) + std::string(station) +
                  ReferenceLayoutDataPart(line, padded) + "\r\n";
    for (const std::size_t blockSize :
         {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{333}, std::size_t{4096}}) {
      TSystemFileSystem files;
      const std::string path = dir.Path("rows.txt");
      TOdvSheetWriter writer(files, blockSize);
      writer.Open(path);
      writer.WriteHeader(Layout511Header);
      for (const std::string& line : lines) {
        if (padded) {
          writer.WriteRow<T511Cells>(rowStart, line);
        } else {
          writer.WriteRow<T31Cells>(rowStart, line);
        }
      }
      writer.Close();
      EXPECT_EQ(test::ReadFile(path), expected)
          << (padded ? "layout 511" : "layout 31") << ", block size " << blockSize;
    }
  }
}

// NumberText writes thousandths without the general formatting. Against the standard library's
// 15-digit general format, for thousandths computed in double and in extended precision, and
// for neighbours a few units in the last place away, which are not thousandths.
TEST(ThousandthsText, MatchesTheFifteenDigitGeneralFormat) {
  int mismatches = 0;
  const auto check = [&](double value) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15).ptr;
    std::string expected(buffer, end);
    if (expected == "-0") expected = "0";
    for (const char* separator : {".", ","}) {
      std::string withSeparator = expected;
      if (const auto point = withSeparator.find('.'); point != std::string::npos) {
        withSeparator.replace(point, 1, separator);
      }
      const std::string text = NumberText(value, separator);
      if (text != withSeparator && ++mismatches <= 10) {
        ADD_FAILURE() << value << " gives " << text << ", expected " << withSeparator;
      }
    }
  };
  for (std::int64_t n = -400000; n <= 400000; n += 7) {
    const double thousandths = static_cast<double>(static_cast<long double>(n) / 1000.0L);
    check(thousandths);
    check(static_cast<double>(n) / 1000.0);
    check(std::nextafter(thousandths, 1e300));
    check(std::nextafter(std::nextafter(thousandths, -1e300), -1e300));
  }
  for (const double large : {999999999999.999, 123456789012.345, 1e11 + 0.001, 5e-4, 1e-3}) {
    check(large);
    check(-large);
  }
  EXPECT_EQ(mismatches, 0);
}

// A position as PositionText is defined: every step checked. Empty when a step fails.
std::string CheckedPositionText(std::string_view degrees, std::string_view minutes,
                                TMinutesUnit unit, bool negative) {
  try {
    const TReal m = ParseReal(minutes, ".");
    const TReal d = ParseReal(degrees, ".");
    double value = RoundToThousandths(DecimalDegrees(d, m, unit));
    if (negative) value *= -1.0;
    return NumberText(value, ".");
  } catch (const TConversionError&) {
    return {};
  }
}

// PositionText leaves the checks out where they could only pass: the same texts and the same
// failures, for every field pair of the sweep, at the edge of that range and beyond it, and in
// any rounding mode the caller left behind.
TEST(UncheckedPositions, PositionTextEqualsTheCheckedSteps) {
  std::vector<std::string> degrees;
  std::vector<std::string> minutes;
  for (int value = 0; value < 1000; value += 7) {
    degrees.push_back(std::to_string(value));
    minutes.push_back(std::to_string(value));
  }
  for (const char* odd : {"", " 45", "-12", "+3", "12.5", "0.0004", "999999999", "1000000000",
                          "1000000001", "-1000000001", "1e9", "1E10", "9e18", "9.3e18", "1e4000",
                          "12 ", "x", ".", "1.0000000000000000001"}) {
    degrees.push_back(odd);
    minutes.push_back(odd);
  }
  const int savedRounding = std::fegetround();
  int mismatches = 0;
  for (const int rounding : {FE_TONEAREST, FE_UPWARD, FE_TOWARDZERO}) {
    std::fesetround(rounding);
    for (const TMinutesUnit unit : {TMinutesUnit::WholeMinutes, TMinutesUnit::TenthsOfMinutes}) {
      for (const std::string& d : degrees) {
        for (const std::string& m : minutes) {
          const bool negative = (d.size() + m.size()) % 2 == 0;
          std::string text;
          try {
            text = PositionText(d, m, unit, negative ? "S" : "N", 'S', ".");
          } catch (const TConversionError&) {
          }
          const std::string expected = CheckedPositionText(d, m, unit, negative);
          EXPECT_EQ(std::fegetround(), rounding);
          if (text != expected && ++mismatches <= 10) {
            ADD_FAILURE() << "degrees '" << d << "', minutes '" << m << "': " << text
                          << ", expected " << expected;
          }
        }
      }
    }
  }
  std::fesetround(savedRounding);
  EXPECT_EQ(mismatches, 0);
}

// The position of a station record's fields as the sheet writes it.
std::string DecodedPositionText(std::string_view line, const TPositionFields& fields,
                                std::string_view decimalSeparator) {
  TPosition position;
  if (const TFieldFailure failure = DecodePosition(line, fields, decimalSeparator, position))
    return "failure: " + TKeptFailure(failure).Description();
  char room[64];
  return {room, PutPosition(room, position, decimalSeparator)};
}

// Station records whose position fields hold blanks and digits alone take integer arithmetic in
// place of the extended-precision steps. Through the station part's own path, the two agree for
// every minutes value with degrees at the layouts' limits and beyond, for every degrees value with
// the minutes around the turns of the thirds, and on samples up to six digits, the most that path
// accepts; with leading blanks, either hemisphere, and a record that ends before its letter.
TEST(UncheckedPositions, DigitFieldsEqualTheCheckedSteps) {
  std::vector<std::pair<int, int>> pairs;  // degrees, minutes
  for (const int degrees : {0, 1, 89, 90, 179, 180, 359, 999, 99999, 999999}) {
    for (int minutes = 0; minutes < 1000; ++minutes)
      pairs.emplace_back(degrees, minutes);
  }
  for (int degrees = 0; degrees < 1000; ++degrees) {
    for (const int minutes : {0, 1, 2, 3, 59, 60, 299, 300, 301, 598, 599, 600, 601, 999})
      pairs.emplace_back(degrees, minutes);
  }
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % 1000000);
  };
  for (int i = 0; i < 20000; ++i)
    pairs.emplace_back(next(), next());

  int mismatches = 0;
  for (const TMinutesUnit unit : {TMinutesUnit::WholeMinutes, TMinutesUnit::TenthsOfMinutes}) {
    // Degrees in columns 3-8 and minutes in 9-14, each blank-led, the letter in 15.
    const TPositionFields fields = PositionFields(LongitudeNames, {3, 6}, {9, 6}, 15, unit);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const std::string degrees = std::to_string(pairs[i].first);
      const std::string minutes = std::to_string(pairs[i].second);
      // West in either case, east, or no letter at all.
      const std::string_view letter = std::array{"w", "W", "E", ""}[i % 4];
      const bool negative = i % 4 < 2;
      const std::string line = "31" + std::string(6 - degrees.size(), ' ') + degrees +
                               std::string(6 - minutes.size(), ' ') + minutes + std::string(letter);
      const std::string text = DecodedPositionText(line, fields, ",");
      std::string expected = CheckedPositionText(degrees, minutes, unit, negative);
      if (const auto point = expected.find('.'); point != std::string::npos) expected[point] = ',';
      if (text != expected && ++mismatches <= 10)
        ADD_FAILURE() << "line '" << line << "': " << text << ", expected " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The hemisphere letter of digit fields is read in its own column only: a record that ends
// before that column has none, whatever its last byte is.
TEST(UncheckedPositions, NoLetterPastTheRecordsEnd) {
  constexpr TPositionFields Apart =
      PositionFields(LatitudeNames, {3, 6}, {9, 6}, 16, TMinutesUnit::WholeMinutes);
  for (const auto& [line, expected] :
       {std::pair{"31    44    30 S", "-44.5"}, std::pair{"31    44    30S", "44.5"},
        std::pair{"31    44    30", "44.5"}}) {
    EXPECT_EQ(DecodedPositionText(line, Apart, "."), expected) << "'" << line << "'";
  }
}

// ReadLineStart is ReadLine cut short: the same lines, line numbers and end, at every buffer
// size, with CRs and Ctrl-Z before, at and after the cut and lines across many buffers.
TEST(LineStarts, ReadLineStartIsTheStartOfReadLine) {
  test::TTempDir dir;
  const std::string path = dir.Path("source.dat");
  std::string longLine;
  for (int i = 0; i < 500; ++i)
    longLine += "abc\rdefg" + std::to_string(i);
  const std::string source = "short\r\n\r\rx\ry\r\n" + longLine + "\r\n" + std::string(40, 'z') +
                             "\n\n\r" + longLine + "\x1a rest\r\nnot read";
  test::WriteFile(path, source);
  for (const std::size_t bufferSize : {std::size_t{1}, std::size_t{2}, std::size_t{15},
                                       std::size_t{16}, std::size_t{17}, std::size_t{4096}}) {
    TSystemFileSystem files;
    TSourceText whole(files, bufferSize);
    whole.Open(path);
    std::vector<std::string> lines;
    while (!whole.AtEnd())
      lines.emplace_back(whole.ReadLine());
    ASSERT_EQ(lines.size(), 6u) << "buffer size " << bufferSize;
    for (const std::size_t most : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{16},
                                   std::size_t{41}, std::size_t{1000}}) {
      TSourceText cut(files, bufferSize);
      cut.Open(path);
      for (const std::string& line : lines) {
        ASSERT_FALSE(cut.AtEnd());
        EXPECT_EQ(cut.ReadLineStart(most), line.substr(0, most))
            << "buffer size " << bufferSize << ", most " << most;
      }
      EXPECT_TRUE(cut.AtEnd()) << "buffer size " << bufferSize << ", most " << most;
      EXPECT_EQ(cut.LineNumber(), 6);
    }
  }
}

// ReadBufferedLines takes the same lines as ReadLineStart, in order and with the same line
// numbers, whichever lines it leaves to ReadLineStart: those its caller refuses, and those across
// buffers or with CRs of their own.
TEST(LineStarts, BufferedLinesAreTheLineStartsInOrder) {
  test::TTempDir dir;
  const std::string path = dir.Path("source.dat");
  std::string source;
  // Lines longer than the 64 bytes whose ends are found at once, too.
  const std::string longer(63, 'L');
  const std::string longest = std::string(100, 'M') + "\r" + std::string(30, 'M');
  const std::string_view shapes[] = {"32  125 812318050",
                                     "",
                                     "x\ry",
                                     "\r",
                                     "ab\r\rc",
                                     std::string_view("nul\0inside", 10),
                                     longer,
                                     longest,
                                     "a line of text"};
  for (int i = 0; i < 300; ++i) {
    source += shapes[static_cast<std::size_t>(i) % std::size(shapes)];
    source += i % 4 == 0 ? "\n" : "\r\n";
  }
  source += "last\x1a not read";
  test::WriteFile(path, source);
  TSystemFileSystem files;
  std::vector<std::string> lines;
  {
    TSourceText whole(files);
    whole.Open(path);
    while (!whole.AtEnd())
      lines.emplace_back(whole.ReadLine());
  }
  for (const std::size_t bufferSize :
       {std::size_t{1}, std::size_t{17}, std::size_t{64}, std::size_t{4096}}) {
    for (const int refuseEvery : {1, 2, 7, 1000}) {
      for (const std::size_t most : {std::size_t{3}, std::size_t{1000}}) {
        SCOPED_TRACE(testing::Message() << "buffer size " << bufferSize << ", refusing every "
                                        << refuseEvery << ", most " << most);
        TSourceText text(files, bufferSize);
        text.Open(path);
        std::vector<std::string> read;
        int offered = 0;
        while (!text.AtEnd()) {
          const std::int64_t taken = text.ReadBufferedLines(most, [&](std::string_view line) {
            if (++offered % refuseEvery == 0) return false;
            read.emplace_back(line);
            return true;
          });
          ASSERT_EQ(text.LineNumber(), static_cast<std::int64_t>(read.size()));
          if (taken == 0) read.emplace_back(text.ReadLineStart(most));
        }
        ASSERT_EQ(read.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
          ASSERT_EQ(read[i], lines[i].substr(0, most)) << "line " << i + 1;
      }
    }
  }
}

// A conversion keeps only the columns the layouts read: records of several MiB, with CRs in
// them, convert exactly as the same records without what lies past those columns.
TEST(LineStarts, LongRecordsConvertAsTheirFirstColumns) {
  test::TTempDir dir;
  std::string tail(3 << 20, 'q');
  for (std::size_t at = 0; at < tail.size(); at += 4099)
    tail[at] = '\r';
  for (const auto layout :
       {gensource::TSourceLayout::Layout511, gensource::TSourceLayout::Layout31}) {
    gensource::TSourceGenerator generator({layout, gensource::TLineEnds::CrLf, 5});
    std::string text;
    for (int i = 0; i < 30; ++i)
      generator.AppendStation(text);
    const bool layout511 = layout == gensource::TSourceLayout::Layout511;
    // Past these lengths a record holds every column its layout reads (layout 31's data records
    // are cut as read, so a shorter one would read differently once lengthened).
    const auto holdsItsColumns = [&](std::string_view line) {
      return layout511 ? line.size() >= 76
                       : line.size() >= 58 || (line.starts_with("32") && line.size() >= 17);
    };
    std::string longer;
    int eligible = 0;
    int lengthened = 0;
    for (std::size_t begin = 0, end; (end = text.find("\r\n", begin)) != std::string::npos;
         begin = end + 2) {
      const std::string_view line(text.data() + begin, end - begin);
      longer += line;
      if (holdsItsColumns(line) && eligible++ % 7 == 0 && lengthened < 4) {
        longer += tail;
        ++lengthened;
      }
      longer += "\r\n";
    }
    ASSERT_EQ(lengthened, 4);
    const int layoutIndex = layout511 ? Layout511Index : Layout31Index;
    test::WriteFile(dir.Path("plain.dat"), text);
    test::WriteFile(dir.Path("long.dat"), longer);
    const test::TRunResult plain =
        test::RunLayout(layoutIndex, dir.Path("plain.dat"), dir.Path("plain.txt"));
    const test::TRunResult lengthenedRun =
        test::RunLayout(layoutIndex, dir.Path("long.dat"), dir.Path("long.txt"));
    ASSERT_TRUE(plain.Succeeded);
    EXPECT_TRUE(lengthenedRun.Succeeded);
    EXPECT_EQ(lengthenedRun.Target, plain.Target) << "layout index " << layoutIndex;
    EXPECT_EQ(lengthenedRun.Steps, plain.Steps);
  }
}

// The real files, but the n-th write puts half of its bytes on the disk and fails, as a filling
// disk does.
class TFailingWrites final : public TFileSystem {
 public:
  explicit TFailingWrites(int failingWrite) : FailingWrite(failingWrite) {}

  bool FileExists(const std::string& path) override { return Real.FileExists(path); }
  int OpenForReading(const std::string& path) override { return Real.OpenForReading(path); }
  int OpenForWriting(const std::string& path) override { return Real.OpenForWriting(path); }
  std::size_t Read(int fd, std::span<char> buffer) override { return Real.Read(fd, buffer); }
  void Write(int fd, std::span<const char> bytes) override {
    if (++Writes == FailingWrite) {
      Real.Write(fd, bytes.first(bytes.size() / 2));
      throw TIoError::FromErrno(ENOSPC, {});
    }
    Real.Write(fd, bytes);
  }
  void Close(int fd) override { Real.Close(fd); }
  void RemoveOpenFile(const std::string& path, int fd) override { Real.RemoveOpenFile(path, fd); }

  int Writes = 0;

 private:
  int FailingWrite;
  TSystemFileSystem Real;
};

// A block is written while the next one fills, so its failure surfaces later: by a row that
// fills a block or by Close, but always, with its code, and Discard then removes the target.
// Whichever write fails: the first blocks', one in the middle, or the last one, which only Close
// hands over.
TEST(BackgroundWrites, EveryFailedWriteIsRaisedAndDiscardRemovesTheTarget) {
  test::TTempDir dir;
  const std::string path = dir.Path("rows.txt");
  const std::string dataPart = "\t  10\t1\t15.23\t1\t \t1";
  std::string expected = std::string(Layout31Header) + "\r\n";
  for (int row = 0; row < 6000; ++row)
    expected += "C\tS" + std::to_string(row) + dataPart + "\r\n";
  // Blocks of 7 bytes are written at once, the others on the writer's thread.
  for (const std::size_t blockSize : {std::size_t{7}, std::size_t{4096}, std::size_t{65536}}) {
    const auto blocks = static_cast<int>((expected.size() + blockSize - 1) / blockSize);
    for (const int failing : {1, 2, 3, blocks / 2, blocks - 1, blocks, blocks + 1}) {
      SCOPED_TRACE("block size " + std::to_string(blockSize) + ", failing write " +
                   std::to_string(failing));
      TFailingWrites files(failing);
      TOdvSheetWriter writer(files, blockSize);
      int raised = 0;
      try {
        writer.Open(path);
        writer.WriteHeader(Layout31Header);
        for (int row = 0; row < 6000; ++row)
          writer.WriteRow("C\t", "S" + std::to_string(row), dataPart);
        writer.Close();
      } catch (const TIoError& failure) {
        ++raised;
        EXPECT_EQ(failure.Code, 112);
      }
      EXPECT_EQ(files.Writes, std::min(failing, blocks));
      if (failing <= blocks) {
        EXPECT_EQ(raised, 1);
        EXPECT_TRUE(writer.IsOpen()) << "a failed write leaves the file for Discard";
        writer.Discard();
        EXPECT_FALSE(std::filesystem::exists(path));
      } else {
        EXPECT_EQ(raised, 0);
        EXPECT_EQ(test::ReadFile(path), expected);
      }
    }
  }
}

#ifndef _WIN32
// The real files; every write notes whether the thread it runs on has SIGINT and SIGTERM blocked.
class TMaskNotingWrites final : public TFileSystem {
 public:
  bool FileExists(const std::string& path) override { return Real.FileExists(path); }
  int OpenForReading(const std::string& path) override { return Real.OpenForReading(path); }
  int OpenForWriting(const std::string& path) override { return Real.OpenForWriting(path); }
  std::size_t Read(int fd, std::span<char> buffer) override { return Real.Read(fd, buffer); }
  void Write(int fd, std::span<const char> bytes) override {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    const bool blocked = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1;
    (blocked ? BlockedWrites : OpenWrites) += 1;
    Real.Write(fd, bytes);
  }
  void Close(int fd) override { Real.Close(fd); }
  void RemoveOpenFile(const std::string& path, int fd) override { Real.RemoveOpenFile(path, fd); }
  bool AllowsConcurrentCalls() const override { return true; }

  std::atomic<int> BlockedWrites = 0;
  std::atomic<int> OpenWrites = 0;

 private:
  TSystemFileSystem Real;
};
#endif

// A stop request arrives as a signal and must land on the run's thread: the writer's thread
// takes none, and starting it leaves the run's own signal mask as it was.
TEST(BackgroundWrites, WriterThreadLeavesSignalsToTheRun) {
#ifdef _WIN32
  GTEST_SKIP() << "no signal masks on Windows: Ctrl-C reaches a thread of the system's";
#else
  test::TTempDir dir;
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, nullptr, &before);
  TMaskNotingWrites files;
  {
    TOdvSheetWriter writer(files, 4096);
    sigset_t during;
    pthread_sigmask(SIG_BLOCK, nullptr, &during);
    EXPECT_EQ(sigismember(&during, SIGINT), sigismember(&before, SIGINT));
    EXPECT_EQ(sigismember(&during, SIGTERM), sigismember(&before, SIGTERM));
    writer.Open(dir.Path("rows.txt"));
    writer.WriteHeader(Layout31Header);
    for (int row = 0; row < 2000; ++row)
      writer.WriteRow("C\t", "S" + std::to_string(row), "\t  10\t1");
    writer.Close();
  }
  EXPECT_GT(files.BlockedWrites.load(), 1);
  EXPECT_EQ(files.OpenWrites.load(), 0);
#endif
}

}  // namespace
}  // namespace sondrix
