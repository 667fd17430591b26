#include "layouts/tgm31/Layout31.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LayoutRun.h"
#include "SheetHeaders.h"
#include "TestSupport.h"
#include "formats/odv/OdvSheetWriter.h"
#include "port/FileSystem.h"
#include "sondrix/ConversionRun.h"
#include "source/SourceText.h"

namespace sondrix {
namespace {

using test::Layout31Header;
using test::Layout511Header;

using test::Lines;
using test::Overwrite;
using test::ReadFile;
using test::Repeated;
using test::Row;
using test::TRecordingHost;
using test::TRunResult;
using test::TTempDir;
using test::WriteFile;

// The worked example: a station record of 58 characters announcing two data records of 17.
const std::string ExampleStation = "31     20123  0450144305N034127E198707151340        125017";
const std::string ExampleData1 = "32  125 812318050";
const std::string ExampleData2 = "32  500 7950     ";

const std::vector<std::string> ExampleStationCells = {"045-01", "B",      "07/15/1987", "13:40",
                                                      "34.212", "44.508", "1250"};
const std::vector<std::string> ExampleValues1 = {"  12.5", " 8.123", "18.050"};
const std::vector<std::string> ExampleValues2 = {"  50.0", " 7.950", " "};

std::string Station(std::string_view count) {
  return Overwrite(ExampleStation, 5, count);
}

std::string ExpectedRow(const std::vector<std::string>& stationCells,
                        const std::vector<std::string>& values,
                        const std::string& cruise = "0123-17") {
  return test::ExpectedRow(cruise, stationCells, values);
}

const std::string ExampleRow1 = ExpectedRow(ExampleStationCells, ExampleValues1);

std::string Sheet(const std::vector<std::string>& rows) {
  return test::Sheet(Layout31Header, rows);
}

class Layout31Test : public test::TLayoutRunTest {
 protected:
  Layout31Test() : TLayoutRunTest(Layout31Index) {}
};

TEST_F(Layout31Test, WorkedExampleComesOutByteForByte) {
  const std::string examples = SONDRIX_EXAMPLES_DIR;
  const TRunResult result = RunFiles(examples + "/layout31-example.dat", Dir.Path("example.txt"));
  EXPECT_EQ(result.Target, ReadFile(examples + "/layout31-example.txt"));
  // The file on disk agrees with the table of the example, cell by cell.
  EXPECT_EQ(result.Target, Sheet({ExampleRow1, ExpectedRow(ExampleStationCells, ExampleValues2)}));
  // Two steps, and no log line in this layout.
  const std::vector<std::string> expectedCalls = {
      "max 3",
      "visible 1",
      "step",
      "cue success",
      "box information ok: Conversion successfully completed",
      "position 0",
      "visible 0"};
  EXPECT_EQ(result.Calls, expectedCalls);
  EXPECT_EQ(result.Steps, 2);
}

// The longitude column holds degrees east, so a west longitude is written negative, as a south
// latitude is, and never as its value plus 180.
TEST_F(Layout31Test, HemisphereLettersSignThePositions) {
  struct TCase {
    const char* Columns20To32;  // degrees, tenths, letter for latitude, then longitude
    const char* Longitude;
    const char* Latitude;
  };
  const TCase cases[] = {
      {"44305N034127E", "34.212", "44.508"},  {"44305N034127W", "-34.212", "44.508"},
      {"44305N034127w", "-34.212", "44.508"}, {"44305S030305W", "-30.508", "-44.508"},
      {"44305s034127e", "34.212", "-44.508"}, {"44305n034127 ", "34.212", "44.508"},
      {"44305 034127N", "34.212", "44.508"},  {"00000S000000W", "0", "0"},
      {"00001N179599W", "-179.998", "0.002"}, {"-5300N-05300W", "4.5", "-4.5"},
      {"44750E034127S", "34.212", "45.25"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> cells = ExampleStationCells;
    cells[4] = c.Longitude;
    cells[5] = c.Latitude;
    const TRunResult result =
        Convert(Lines({ExampleStation, ExampleData1, ExampleData2,
                       Overwrite(Station("   1"), 20, c.Columns20To32), ExampleData1}));
    EXPECT_TRUE(result.Succeeded) << c.Columns20To32;
    EXPECT_EQ(result.Target, Sheet({ExampleRow1, ExpectedRow(ExampleStationCells, ExampleValues2),
                                    ExpectedRow(cells, ExampleValues1)}))
        << c.Columns20To32;
  }
}

TEST_F(Layout31Test, StationRecordFields) {
  struct TCase {
    const char* Name;
    std::string StationLine;  // announces one data record
    std::vector<std::string> StationCells;
  };
  const auto with = [](std::size_t column, std::string_view text) {
    return Overwrite(Station("   1"), column, text);
  };
  const auto cells = [](std::size_t index, std::string value) {
    std::vector<std::string> changed = ExampleStationCells;
    changed[index] = std::move(value);
    return changed;
  };
  const std::string full = Station("   1");
  const TCase cases[] = {
      {"year copied as it stands", with(33, "87 A"), cells(2, "07/15/87 A")},
      {"letters in the station number", with(15, "X-YZ "), cells(0, "X-Y-Z ")},
      {"blank date and time",
       with(37, "        "),
       {"045-01", "B", "  /  /1987", "  :  ", "34.212", "44.508", "1250"}},
      {"blank-led degrees and tenths", with(26, "  5  1"), cells(4, "5.002")},
      {"station record ending before column 53", full.substr(0, 52), cells(6, "")},
      {"station record of 54 characters", full.substr(0, 54), cells(6, "12")},
      {"station record ending after its minute",
       full.substr(0, 44),
       {"045-01", "B", "07/15/1987", "13:40", "34.212", "44.508", ""}},
      {"station record ending before its west letter",
       with(32, "W").substr(0, 31),
       {"045-01", "B", "//", ":", "34.212", "44.508", ""}},
      {"columns after 58 ignored", full + "XYZ", ExampleStationCells},
      {"later cruise fields have no effect", with(9, "9999"), ExampleStationCells},
  };
  for (const TCase& c : cases) {
    // Behind the example station, so the cruise label stays that of the example.
    const TRunResult result =
        Convert(Lines({Station("   1"), ExampleData1, c.StationLine, ExampleData1}));
    EXPECT_TRUE(result.Succeeded) << c.Name;
    EXPECT_EQ(result.Target, Sheet({ExampleRow1, ExpectedRow(c.StationCells, ExampleValues1)}))
        << c.Name;
  }
}

TEST_F(Layout31Test, DataRecordsAreCutAsRead) {
  struct TCase {
    const char* Name;
    std::string DataLine;
    std::vector<std::string> Values;
  };
  const TCase cases[] = {
      {"five blanks are blank", "32     " + ExampleData1.substr(7), {" ", " 8.123", "18.050"}},
      {"a sign stays where it stands", "32  125 -12318050", {"  12.5", " -.123", "18.050"}},
      {"full-width temperature", "32  1251234518050", {"  12.5", "12.345", "18.050"}},
      {"record ending before column 13", "32  125 8123", {"  12.5", " 8.123", "."}},
      {"four blanks at the end are not blank", "32  125 8123    ", {"  12.5", " 8.123", "  .  "}},
      {"three blanks at the end are not blank", "32  125 8123   ", {"  12.5", " 8.123", "  . "}},
      {"record of its type code alone", "32", {".", ".", "."}},
      {"record ending inside the depth", "32 12", {" 12.", ".", "."}},
      {"columns after 17 ignored", ExampleData1 + "99999", ExampleValues1},
      {"letters copied", "32abcdeFGHIJklmno", {"abcd.e", "FG.HIJ", "kl.mno"}},
  };
  for (const TCase& c : cases) {
    const TRunResult result = Convert(Lines({Station("   1"), c.DataLine}));
    EXPECT_TRUE(result.Succeeded) << c.Name;
    EXPECT_EQ(result.Target, Sheet({ExpectedRow(ExampleStationCells, c.Values)})) << c.Name;
  }
}

// Every station below is the example station and every data record the first example record,
// so a target is the header and a number of copies of one row.
TEST_F(Layout31Test, CountsEndsAndFailuresAtTheirLine) {
  struct TCase {
    const char* Name;
    std::string Source;
    int Rows;         // rows in the target, all the first example row
    int FailureLine;  // 0: the run succeeds
  };
  const std::string data = ExampleData1;
  const TCase cases[] = {
      {"count used unchanged", Lines({Station("   2"), data, data}), 2, 0},
      {"count 0 gives no rows", Lines({Station("   0"), Station("   1"), data}), 1, 0},
      {"negative count gives no rows", Lines({Station("  -1"), Station("   1"), data}), 1, 0},
      {"leading zeros", Lines({Station("0001"), data}), 1, 0},
      {"only a station record without data", Lines({Station("   0")}), 0, 0},
      {"last line without line end", Lines({Station("   1")}) + data, 1, 0},
      {"LF line ends", Station("   2") + "\n" + data + "\n" + data + "\n", 2, 0},
      {"several stations", Lines({Station("   2"), data, data, Station("   1"), data}), 3, 0},
      {"count too large: next station read as data",
       Lines({Station("   3"), data, data, Station("   1"), data}), 2, 4},
      {"count too small: surplus data read as station",
       Lines({Station("   1"), data, data, Station("   1"), data}), 1, 3},
      {"source ends early: line count + 1", Lines({Station("   3"), data, data}), 2, 4},
      {"source ends early without a last line end", Lines({Station("   2")}) + data, 1, 3},
      {"empty line between stations", Lines({Station("   1"), data, "", Station("   1"), data}), 1,
       3},
      {"empty last line", Lines({Station("   1"), data}) + "\r\n", 1, 3},
      {"blank count", Lines({Station("   1"), data, Station("    "), data}), 1, 3},
      {"count followed by a blank", Lines({Station("  2 "), data, data}), 0, 1},
      {"degrees not a number",
       Lines({Station("   1"), data, Overwrite(Station("   1"), 20, "4A"), data}), 1, 3},
      {"tenths not a number", Lines({Overwrite(Station("   1"), 29, "1..")}), 0, 1},
      {"blank longitude", Lines({Overwrite(Station("   1"), 26, "      "), data}), 0, 1},
      {"station record ending before its longitude", Lines({ExampleStation.substr(0, 25)}), 0, 1},
      {"data record with another type code",
       Lines({Station("   2"), data, Overwrite(data, 1, "33")}), 1, 3},
      {"type code one column off", Lines({Station("   1"), data, " " + Station("   1"), data}), 1,
       3},
  };
  for (const TCase& c : cases) {
    const TRunResult result = Convert(c.Source);
    EXPECT_EQ(result.Succeeded, c.FailureLine == 0) << c.Name;
    EXPECT_EQ(result.FailureLine, c.FailureLine) << c.Name;
    EXPECT_EQ(result.Target, Sheet({Repeated(ExampleRow1, c.Rows)})) << c.Name;
    EXPECT_EQ(result.Steps, c.Rows) << c.Name;
  }
}

TEST_F(Layout31Test, CruiseLabelComesFromTheFirstLineOnly) {
  struct TCase {
    const char* Name;
    std::string FirstLine;
    const char* Cruise;
  };
  const TCase cases[] = {
      {"example", Station("   1"), "0123-17"},
      {"first line longer than 58 characters", Station("   1") + "99", "0123-17"},
      {"first line of 57 characters", Station("   1").substr(0, 57), "0123-1"},
      {"first line ending before column 57", Station("   1").substr(0, 56), "0123-"},
  };
  for (const TCase& c : cases) {
    const std::string other = Overwrite(Overwrite(Station("   1"), 9, "0999"), 57, "99");
    const TRunResult result = Convert(Lines({c.FirstLine, ExampleData1, other, ExampleData1}));
    EXPECT_TRUE(result.Succeeded) << c.Name;
    const std::string row = ExpectedRow(ExampleStationCells, ExampleValues1, c.Cruise);
    EXPECT_EQ(result.Target, Sheet({row, row})) << c.Name;
  }
}

TEST_F(Layout31Test, CommaSeparatorAppliesToPositionsOnly) {
  const TRunResult result = Convert(Lines({Station("   1"), ExampleData1}), ",");
  std::vector<std::string> cells = ExampleStationCells;
  cells[4] = "34,212";
  cells[5] = "44,508";
  EXPECT_EQ(result.Target, Sheet({ExpectedRow(cells, ExampleValues1)}));
}

TEST_F(Layout31Test, RejectedFirstLineWritesNothing) {
  const TRunResult result = Convert(Lines({ExampleData1, ExampleStation}));
  EXPECT_FALSE(result.TargetExists);
  EXPECT_FALSE(result.Succeeded);
  ASSERT_EQ(result.Calls.size(), 3U);
  EXPECT_EQ(result.Calls[0], "max 2");
  EXPECT_EQ(result.Calls[1], "cue attention");
  EXPECT_EQ(result.Calls[2].rfind("box warning ok: Unknown file format.\rNo file is left at ", 0),
            0U)
      << result.Calls[2];
}

}  // namespace
}  // namespace sondrix
