#include "layouts/tgm511/Layout511.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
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

// The station and data record of the worked example: 52 and 76 characters.
const std::string ExampleStation = "1000151102004200012014420N03415W99071508450000001250";
const std::string ExampleData =
    "10001512000000  101523181230000000 645812    12    85 031234   512     57123";

const std::vector<std::string> ExampleStationCells = {"012-01", "B",      "07/15/1999", "08:45",
                                                      "-34.25", "44.333", "1250"};
const std::vector<std::string> ExampleValues = {"  10", "15.23", "18.123", " 645", "8.12", " ",
                                                " .12", " ",     " 85",    "123",  " .03", "12.34",
                                                " ",    " ",     " .57",   "123",  "5.12"};

std::string Station(std::string_view count) {
  return Overwrite(ExampleStation, 9, count);
}

std::string ExpectedRow(const std::vector<std::string>& stationCells,
                        const std::vector<std::string>& values,
                        const std::string& cruise = "0042-9907") {
  return test::ExpectedRow(cruise, stationCells, values);
}

const std::string ExampleRow = ExpectedRow(ExampleStationCells, ExampleValues);

std::string Sheet(const std::vector<std::string>& rows) {
  return test::Sheet(Layout511Header, rows);
}

class Layout511Test : public test::TLayoutRunTest {
 protected:
  Layout511Test() : TLayoutRunTest(Layout511Index) {}
};

TEST_F(Layout511Test, WorkedExampleComesOutByteForByte) {
  const std::string examples = SONDRIX_EXAMPLES_DIR;
  const std::string target = Dir.Path("example.txt");
  const TRunResult result = RunFiles(examples + "/layout511-example.dat", target);
  EXPECT_EQ(result.Target, ReadFile(examples + "/layout511-example.txt"));
  // The file on disk agrees with the table of the example, cell by cell.
  EXPECT_EQ(result.Target, Sheet({ExampleRow}));
  const std::vector<std::string> expectedCalls = {
      "max 2",
      "visible 1",
      "step",
      "cue success",
      "log: 12.05.2004 14:03:27- Conversion FROM " + examples + "/layout511-example.dat TO " +
          target + " Successfully completed",
      "box information ok: Conversion successfully completed",
      "position 0",
      "visible 0"};
  EXPECT_EQ(result.Calls, expectedCalls);
}

TEST_F(Layout511Test, QuickStartCruiseConverts) {
  const TRunResult result =
      RunFiles(std::string(SONDRIX_EXAMPLES_DIR) + "/cruise-0042.dat", Dir.Path("cruise.txt"));
  ASSERT_TRUE(result.Succeeded);
  EXPECT_EQ(result.Steps, 12);
  std::size_t rows = 0;
  std::size_t at = result.Target.find("\r\n") + 2;
  while (at < result.Target.size()) {
    const std::size_t end = result.Target.find("\r\n", at);
    const std::string_view row(result.Target.data() + at, end - at);
    EXPECT_TRUE(row.starts_with("0042-0305\t")) << row;
    EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 41) << row;
    ++rows;
    at = end + 2;
  }
  EXPECT_EQ(rows, 12u);
}

TEST_F(Layout511Test, StationRecordFields) {
  struct TCase {
    const char* Name;
    std::string StationLine;
    std::vector<std::string> StationCells;  // columns 2-8
  };
  const auto with = [](std::size_t column, std::string_view text) {
    return Overwrite(ExampleStation, column, text);
  };
  const auto cells = [](std::size_t index, std::string value) {
    std::vector<std::string> changed = ExampleStationCells;
    changed[index] = std::move(value);
    return changed;
  };
  const TCase cases[] = {
      {"year 49 is 2049", with(33, "49"), cells(2, "07/15/2049")},
      {"year 50 is 1950", with(33, "50"), cells(2, "07/15/1950")},
      {"year 00 is 2000", with(33, "00"), cells(2, "07/15/2000")},
      {"year characters copied as they stand", with(33, " 5"), cells(2, "07/15/20 5")},
      {"latitude s", with(26, "s"), cells(5, "-44.333")},
      {"latitude S", with(26, "S"), cells(5, "-44.333")},
      {"latitude n", with(26, "n"), cells(5, "44.333")},
      {"latitude blank", with(26, " "), cells(5, "44.333")},
      {"longitude w", with(32, "w"), cells(4, "-34.25")},
      {"longitude E", with(32, "E"), cells(4, "34.25")},
      {"longitude e", with(32, "e"), cells(4, "34.25")},
      {"longitude blank", with(32, " "), cells(4, "34.25")},
      {"longitude N", with(32, "N"), cells(4, "34.25")},
      {"0 degrees 0 minutes west", with(27, "00000W"), cells(4, "0")},
      {"0 degrees 0 minutes south", with(22, "0000S"), cells(5, "0")},
      {"179 degrees 59 minutes west", with(27, "17959W"), cells(4, "-179.983")},
      {"negative degrees, north", with(22, "-530N"), cells(5, "-4.5")},
      {"negative degrees, west", with(27, "-0530W"), cells(4, "4.5")},
      {"minutes of 60 or more", with(22, "4475"), cells(5, "45.25")},
      {"whole degrees", with(27, "01200E"), cells(4, "12")},
      {"blank-led degrees and minutes", with(22, " 5 1 "), cells(5, "5.017")},
      {"letters in copied fields", with(17, "A-1xy"), cells(0, "A-1-xy")},
      {"blank date and time",
       with(35, "        "),
       {"012-01", "B", "  /  /1999", "  :  ", "-34.25", "44.333", "1250"}},
      {"station record of 50 characters", ExampleStation.substr(0, 50), cells(6, "12")},
      {"station record ending after its month",
       ExampleStation.substr(0, 36),
       {"012-01", "B", "07//1999", ":", "-34.25", "44.333", ""}},
      {"columns after 52 ignored", ExampleStation + "XYZ 99", ExampleStationCells},
  };
  for (const TCase& c : cases) {
    // Behind the example station, so the cruise label stays that of the example.
    const TRunResult result =
        Convert(Lines({ExampleStation, ExampleData, c.StationLine, ExampleData}));
    EXPECT_TRUE(result.Succeeded) << c.Name;
    EXPECT_EQ(result.Target, Sheet({ExampleRow, ExpectedRow(c.StationCells, ExampleValues)}))
        << c.Name;
  }
}

TEST_F(Layout511Test, DataRecordFields) {
  struct TCase {
    const char* Name;
    std::string DataLine;
    std::vector<std::pair<std::size_t, std::string>> Changed;  // entry index, value
  };
  const auto with = [](std::size_t column, std::string_view text) {
    return Overwrite(ExampleData, column, text);
  };
  std::vector<std::pair<std::size_t, std::string>> allBlank;
  for (std::size_t entry = 0; entry < 17; ++entry)
    allBlank.emplace_back(entry, " ");
  const TCase cases[] = {
      {"record ending after column 72 is filled with blanks",
       ExampleData.substr(0, 72),
       {{14, " .5 "}, {9, " "}, {15, " "}}},
      {"record ending after its type code", ExampleData.substr(0, 8), allBlank},
      {"columns after 76 ignored", ExampleData + "999 999", {}},
      {"letters copied with the point at its place", with(19, "AB-D"), {{1, "AB.-D"}}},
      {"five blanks are blank", with(23, "     "), {{2, " "}}},
      {"four blanks are blank", with(15, "    "), {{0, " "}}},
      {"blanks inside a field stay", with(23, " 1 2 "), {{2, " 1. 2 "}}},
      {"a sign stays where it stands", with(39, "-05"), {{4, "-.05"}}},
      {"never-read columns", with(9, "ABCDEF"), {}},
      {"Si and chlorophyll share columns 74-76", with(74, " 7 "), {{9, " 7 "}, {15, " 7 "}}},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> values = ExampleValues;
    for (const auto& [entry, value] : c.Changed)
      values[entry] = value;
    const TRunResult result = Convert(Lines({ExampleStation, c.DataLine}));
    EXPECT_TRUE(result.Succeeded) << c.Name;
    EXPECT_EQ(result.Target, Sheet({ExpectedRow(ExampleStationCells, values)})) << c.Name;
  }
}

// Every station below is the example station, every data record the example record, so a
// target is the header and a number of copies of the example row.
TEST_F(Layout511Test, CountsEndsAndFailuresAtTheirLine) {
  struct TCase {
    const char* Name;
    std::string Source;
    int Rows;         // rows in the target, all the example row
    int FailureLine;  // 0: the run succeeds
  };
  const std::string data = ExampleData;
  const TCase cases[] = {
      {"count 02 announces one data record", Lines({Station("02"), data}), 1, 0},
      {"count 03 announces two", Lines({Station("03"), data, data}), 2, 0},
      {"count 01 announces none", Lines({Station("01"), Station("02"), data}), 1, 0},
      {"count 00 announces none", Lines({Station("00"), Station("02"), data}), 1, 0},
      {"negative count announces none", Lines({Station("-3"), Station("02"), data}), 1, 0},
      {"only a station record without data", Lines({Station("01")}), 0, 0},
      {"last line without line end", Lines({Station("02")}) + data, 1, 0},
      {"several stations", Lines({Station("03"), data, data, Station("02"), data}), 3, 0},
      {"count too large: next station read as data",
       Lines({Station("04"), data, data, Station("02"), data}), 2, 4},
      {"count too small: surplus data read as station",
       Lines({Station("02"), data, data, Station("02"), data}), 1, 3},
      {"source ends early: line count + 1", Lines({Station("04"), data, data}), 2, 4},
      {"source ends early without a last line end", Lines({Station("03")}) + data, 1, 3},
      {"empty line between stations", Lines({Station("02"), data, "", Station("02"), data}), 1, 3},
      {"empty last line", Lines({Station("02"), data}) + "\r\n", 1, 3},
      {"blank count", Lines({Station("02"), data, Station("  "), data}), 1, 3},
      {"count digit followed by a blank", Lines({Station("2 "), data}), 0, 1},
      {"blank year", Lines({Overwrite(Station("02"), 33, "  "), data}), 0, 1},
      {"station record shorter than 33 characters",
       Lines({Station("02"), data, ExampleStation.substr(0, 32), data}), 1, 3},
      {"degrees not a number", Lines({Overwrite(Station("02"), 27, "0x4"), data}), 0, 1},
      {"minutes not a number",
       Lines({Station("02"), data, Overwrite(Station("02"), 24, "2O"), data}), 1, 3},
      {"data record with another type code",
       Lines({Station("04"), data, data, Overwrite(data, 6, "513")}), 2, 4},
      {"station record with another type code",
       Lines({Station("02"), data, Overwrite(Station("02"), 6, "510"), data}), 1, 3},
      {"type code one column off", Lines({Station("02"), data, " " + Station("02"), data}), 1, 3},
  };
  for (const TCase& c : cases) {
    const TRunResult result = Convert(c.Source);
    EXPECT_EQ(result.Succeeded, c.FailureLine == 0) << c.Name;
    EXPECT_EQ(result.FailureLine, c.FailureLine) << c.Name;
    EXPECT_EQ(result.Target, Sheet({Repeated(ExampleRow, c.Rows)})) << c.Name;
    EXPECT_EQ(result.Steps, c.Rows) << c.Name;
  }
}

TEST_F(Layout511Test, EveryRowCarriesTheFirstLinesCruise) {
  const std::string otherCruise =
      Overwrite(Overwrite(Station("02"), 11, "0043"), 33, "0001");  // 2000, January
  const TRunResult result = Convert(Lines({Station("02"), ExampleData, otherCruise, ExampleData}));
  std::vector<std::string> januaryCells = ExampleStationCells;
  januaryCells[2] = "01/15/2000";
  EXPECT_TRUE(result.Succeeded);
  EXPECT_EQ(result.Target,
            Sheet({ExampleRow, ExpectedRow(januaryCells, ExampleValues, "0042-9907")}));
}

TEST_F(Layout511Test, CommaSeparatorAppliesToPositionsOnly) {
  const TRunResult result = Convert(Lines({ExampleStation, ExampleData}), ",");
  std::vector<std::string> cells = ExampleStationCells;
  cells[4] = "-34,25";
  cells[5] = "44,333";
  EXPECT_EQ(result.Target, Sheet({ExpectedRow(cells, ExampleValues)}));
}

TEST_F(Layout511Test, RejectedFirstLineWritesNothing) {
  const TRunResult result = Convert(Lines({Overwrite(ExampleStation, 6, "512"), ExampleData}));
  EXPECT_FALSE(result.TargetExists);
  EXPECT_FALSE(result.Succeeded);
  EXPECT_EQ(result.FailureLine, 0);
}

}  // namespace
}  // namespace sondrix
