#include "sondrix/CruiseIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "GeneratedSource.h"
#include "ProblemMessage.h"
#include "SourceGenerator.h"
#include "TestSupport.h"
#include "port/SystemFileSystem.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/IoError.h"
#include "sondrix/StationReader.h"

namespace sondrix::test {
namespace {

using gensource::TLineEnds;
using gensource::TSourceLayout;

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    if (at == std::string_view::npos) {
      if (from < text.size()) parts.emplace_back(text.substr(from));
      return parts;
    }
    parts.emplace_back(text.substr(from, at - from));
    from = at + separator.size();
  }
}

std::string Generated(TSourceLayout layout, TLineEnds lineEnds, std::uint64_t seed,
                      std::size_t bytes) {
  gensource::TSourceGenerator generator({layout, lineEnds, seed});
  std::string source;
  while (source.size() < bytes)
    generator.AppendStation(source);
  return source;
}

// The source's lines without their line ends.
std::vector<std::string> LinesOf(const std::string& source) {
  std::vector<std::string> lines = SplitText(source, "\n");
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  return lines;
}

// The sheet's rows as cells, header left out.
std::vector<std::vector<std::string>> SheetRows(const std::string& sheet) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& row : SplitText(sheet, "\r\n"))
    if (row.rfind("Cruise\t", 0) != 0) rows.push_back(SplitText(row, "\t"));
  return rows;
}

// The number a cell shows: its text, blanks after the first digit read as zeros, the point as
// written; a blank between the point and the first digit holds a digit's place, as a sign there
// does ("  -73" of an F5.3 field is "  .-73" in the sheet: -0.073). Nothing for a cell without a
// digit.
std::optional<double> CellNumber(std::string cell) {
  if (cell.find_first_of("0123456789") == std::string::npos) return std::nullopt;
  while (!cell.empty() && cell.front() == ' ')
    cell.erase(0, 1);
  std::replace(cell.begin(), cell.end(), ' ', '0');
  if (cell.size() >= 2 && cell[0] == '.' && cell[1] == '-') cell = "-.0" + cell.substr(2);
  char* end = nullptr;
  const double value = std::strtod(cell.c_str(), &end);
  if (end != cell.c_str() + cell.size()) return std::nullopt;
  return value;
}

struct TIndexCase {
  TSourceLayout Layout;
  TLineEnds LineEnds;
  int LayoutIndex;
};

class CruiseIndexAgainstSheet : public testing::TestWithParam<TIndexCase> {};

// The index reads what the conversion writes: every station with rows, in order, with its
// labels, date, time, position and depth, and its profile is its rows' cells.
TEST_P(CruiseIndexAgainstSheet, StationsAndProfilesAreTheSheetsRows) {
  const TIndexCase& param = GetParam();
  const TTempDir dir;
  const std::string sourcePath = dir.Path("source.dat");
  WriteFile(sourcePath, Generated(param.Layout, param.LineEnds, 7, 400 << 10));
  TConversionRun run;
  TRecordingHost host;
  ASSERT_EQ(run.Run(sourcePath, dir.Path("sheet.txt"), param.LayoutIndex, host).Kind,
            TRunOutcomeKind::Converted);
  const std::vector<std::vector<std::string>> rows = SheetRows(ReadFile(dir.Path("sheet.txt")));

  TCruiseIndex index;
  const std::atomic<bool> stop{false};
  const TIndexSummary summary = index.Build(sourcePath, {}, stop);
  EXPECT_EQ(summary.End, TIndexEnd::Completed);
  EXPECT_EQ(summary.LayoutIndex, param.LayoutIndex);
  EXPECT_EQ(summary.Problems, 0);
  // Fields with blanks after their digits, and records cut inside a field, are only noticed.
  EXPECT_EQ(static_cast<std::int64_t>(index.Problems().size()), summary.Notices);
  for (const TIndexedProblem& problem : index.Problems())
    EXPECT_EQ(problem.Problem.Severity, TSeverity::Notice) << ProblemMessage(problem.Problem);
  EXPECT_EQ(summary.DataRecords, static_cast<std::int64_t>(rows.size()));
  ASSERT_EQ(static_cast<std::int64_t>(index.Stations().size()), summary.Stations);
  ASSERT_GT(summary.Stations, 50);

  const std::vector<std::string> lines = LinesOf(ReadFile(sourcePath));
  const std::size_t columns = LayoutDescription(param.LayoutIndex).Columns.size();
  TSystemFileSystem files;
  std::size_t row = 0;
  for (std::size_t s = 0; s < index.Stations().size(); ++s) {
    const TIndexedStation& station = index.Stations()[s];
    SCOPED_TRACE("station of line " + std::to_string(station.Line));
    // The offset is the station record's own.
    ASSERT_GE(station.Line, 1);
    TIndexedProblem atStation{{}, station.Line, station.Offset};
    atStation.Problem.Line = station.Line;
    EXPECT_EQ(ReadProblemLine(files, sourcePath, atStation).value_or("?"),
              lines[static_cast<std::size_t>(station.Line - 1)]);
    const bool checkProfile = s % 7 == 0;
    const TProfile profile = checkProfile ? index.ReadProfile(s) : TProfile{};
    std::vector<std::vector<TProfileValue>> expected(columns);
    for (std::int64_t level = 0; level < station.Levels; ++level, ++row) {
      ASSERT_LT(row, rows.size());
      const std::vector<std::string>& cells = rows[row];
      ASSERT_EQ(cells.size(), 8 + 2 * columns);
      EXPECT_EQ(cells[0], summary.Cruise);
      EXPECT_EQ(cells[1], station.Station);
      EXPECT_EQ(cells[3], station.Date);
      EXPECT_EQ(cells[4], station.Time);
      EXPECT_NEAR(CellNumber(cells[5]).value_or(1e9), station.Longitude, 1e-9);
      EXPECT_NEAR(CellNumber(cells[6]).value_or(1e9), station.Latitude, 1e-9);
      EXPECT_EQ(cells[7], station.BottomDepth);
      for (std::size_t c = 0; c < columns; ++c) {
        if (const std::optional<double> value = CellNumber(cells[8 + 2 * c])) {
          expected[c].push_back({static_cast<std::int32_t>(level), *value});
        }
      }
    }
    if (!checkProfile) continue;
    EXPECT_EQ(profile.Levels, station.Levels);
    EXPECT_EQ(profile.NotNumbers, 0);
    ASSERT_EQ(profile.Columns.size(), columns);
    for (std::size_t c = 0; c < columns; ++c) {
      ASSERT_EQ(profile.Columns[c].size(), expected[c].size()) << "column " << c;
      for (std::size_t i = 0; i < expected[c].size(); ++i) {
        EXPECT_EQ(profile.Columns[c][i].Level, expected[c][i].Level);
        EXPECT_DOUBLE_EQ(profile.Columns[c][i].Value, expected[c][i].Value);
      }
    }
  }
  EXPECT_EQ(row, rows.size());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CruiseIndexAgainstSheet,
    testing::Values(TIndexCase{TSourceLayout::Layout511, TLineEnds::CrLf, Layout511Index},
                    TIndexCase{TSourceLayout::Layout511, TLineEnds::Mixed, Layout511Index},
                    TIndexCase{TSourceLayout::Layout31, TLineEnds::Lf, Layout31Index},
                    TIndexCase{TSourceLayout::Layout31, TLineEnds::Mixed, Layout31Index}));

// The view's profiles read fields with the one grammar that the NetCDF output and the Python
// arrays read them with: blanks after digits as zeros, the same numbers where those store one.
TEST(CruiseIndexProfiles, AreTheNumbersTheArraysHold) {
  for (const auto& [layout, layoutIndex] : {std::pair{TSourceLayout::Layout511, Layout511Index},
                                            std::pair{TSourceLayout::Layout31, Layout31Index}}) {
    SCOPED_TRACE("layout " + std::string(LayoutName(layoutIndex)));
    const TTempDir dir;
    const std::string sourcePath = dir.Path("source.dat");
    gensource::TGeneratorOptions options{layout, TLineEnds::CrLf, 5};
    options.BlanksAfterDigits = true;
    WriteFile(sourcePath, test::GeneratedSource(std::size_t{200} << 10, options));

    TCruiseIndex index;
    const std::atomic<bool> stop{false};
    ASSERT_GT(index.Build(sourcePath, {.LayoutIndex = layoutIndex}, stop).Notices, 10);
    std::vector<TColumnValues> columns;
    TRecordingHost host;
    const TStationTable table =
        ReadStationArrays(sourcePath, {.LayoutIndex = layoutIndex}, &columns, host, stop);
    ASSERT_EQ(table.RowSizes.size(), index.Stations().size());
    std::size_t first = 0;  // the station's first level in the arrays
    int mismatches = 0;
    for (std::size_t s = 0; s < index.Stations().size(); ++s) {
      const TProfile profile = index.ReadProfile(s);
      ASSERT_EQ(profile.Levels, table.RowSizes[s]);
      EXPECT_EQ(profile.NotNumbers, 0);
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const TColumnValues& column = columns[c];
        std::vector<double> stored(static_cast<std::size_t>(profile.Levels),
                                   std::numeric_limits<double>::quiet_NaN());
        for (const TProfileValue& value : profile.Columns[c]) {
          stored[static_cast<std::size_t>(value.Level)] =
              column.IsFloat ? static_cast<float>(value.Value) : value.Value;
        }
        for (std::size_t level = 0; level < stored.size(); ++level) {
          const double held =
              column.IsFloat ? column.Floats[first + level] : column.Doubles[first + level];
          if (!(held == stored[level] || (std::isnan(held) && std::isnan(stored[level]))) &&
              ++mismatches < 10) {
            ADD_FAILURE() << "station " << s << ", level " << level << ", column " << c << ": "
                          << stored[level] << " against " << held;
          }
        }
      }
      first += static_cast<std::size_t>(profile.Levels);
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// A source with a fault of each kind that a station list meets.
class CruiseIndexWithProblems : public testing::Test {
 protected:
  void SetUp() override {
    gensource::TSourceGenerator generator({TSourceLayout::Layout511, TLineEnds::CrLf, 3});
    std::string text;
    for (int i = 0; i < 8; ++i)
      generator.AppendStation(text, 4, false);
    // One station announcing more than the source has left.
    generator.AppendStation(text, 4, false);
    Lines = LinesOf(text);
    Lines.resize(Lines.size() - 2);
    // Station 3 (line 11): latitude minutes not a number; station 5's second data record (line
    // 23): another type code.
    Lines[10][23] = 'x';
    Lines[22].replace(5, 3, "513");
    std::string source;
    for (const std::string& line : Lines)
      source += line + "\r\n";
    WriteFile(Path, source);
  }

  const TTempDir Dir;
  const std::string Path = Dir.Path("faulty.dat");
  std::vector<std::string> Lines;
};

TEST_F(CruiseIndexWithProblems, ListsTheChecksProblemsAndReadsTheirLines) {
  std::vector<TSourceProblem> checked;
  TSourceChecker(".").Check(Path, std::nullopt,
                            [&](const TSourceProblem& p) { checked.push_back(p); });
  ASSERT_EQ(checked.size(), 3U);

  TCruiseIndex index;
  const std::atomic<bool> stop{false};
  const TIndexSummary summary = index.Build(Path, {}, stop);
  EXPECT_EQ(summary.Problems, 3);
  ASSERT_EQ(index.Problems().size(), 3U);
  TSystemFileSystem files;
  for (std::size_t i = 0; i < checked.size(); ++i) {
    const TIndexedProblem& problem = index.Problems()[i];
    EXPECT_EQ(problem.Problem.Line, checked[i].Line);
    EXPECT_EQ(ProblemMessage(problem.Problem), ProblemMessage(checked[i]));
    const std::optional<std::string> line = ReadProblemLine(files, Path, problem);
    if (problem.Problem.Line > static_cast<std::int64_t>(Lines.size())) {
      EXPECT_FALSE(line.has_value()) << "past the end";
    } else {
      EXPECT_EQ(line.value_or("?"), Lines[static_cast<std::size_t>(problem.Problem.Line - 1)]);
    }
  }
  EXPECT_EQ(index.Problems()[0].Problem.Line, 11);
  EXPECT_EQ(index.Problems()[1].Problem.Line, 23);
  EXPECT_TRUE(index.Problems()[2].Problem.EndOfSource);

  // The faulty station is left out; the one with a faulty data record keeps the levels before it.
  std::vector<std::int64_t> stationLines, levels;
  for (const TIndexedStation& station : index.Stations()) {
    stationLines.push_back(station.Line);
    levels.push_back(station.Levels);
  }
  EXPECT_EQ(stationLines, (std::vector<std::int64_t>{1, 6, 16, 21, 26, 31, 36, 41}));
  EXPECT_EQ(levels, (std::vector<std::int64_t>{4, 4, 4, 1, 4, 4, 4, 2}));
  EXPECT_EQ(index.ReadProfile(3).Levels, 1);
  EXPECT_EQ(index.ReadProfile(7).Levels, 2);
}

TEST(CruiseIndexBatches, ArriveInOrderAndStopWhenAsked) {
  const TTempDir dir;
  const std::string path = dir.Path("source.dat");
  WriteFile(path, Generated(TSourceLayout::Layout31, TLineEnds::CrLf, 11, 200 << 10));
  const std::atomic<bool> never{false};
  TCruiseIndex whole;
  whole.Build(path, {}, never);
  ASSERT_GT(whole.Stations().size(), 60U);

  TIndexOptions options;
  options.BatchStations = 10;
  options.Keep = false;
  std::vector<std::int64_t> handed;
  std::uint64_t lastBytes = 0;
  TCruiseIndex batched;
  batched.Build(path, options, never,
                [&](std::span<const TIndexedStation> stations, std::span<const TIndexedProblem>,
                    const TIndexProgress& progress) {
                  EXPECT_LE(stations.size(), 10U);
                  EXPECT_GE(progress.Bytes, lastBytes);
                  EXPECT_LE(progress.Bytes, progress.TotalBytes);
                  lastBytes = progress.Bytes;
                  for (const TIndexedStation& station : stations)
                    handed.push_back(station.Line);
                });
  EXPECT_TRUE(batched.Stations().empty()) << "kept although the host keeps them";
  std::vector<std::int64_t> expected;
  for (const TIndexedStation& station : whole.Stations())
    expected.push_back(station.Line);
  EXPECT_EQ(handed, expected);

  std::atomic<bool> stop{false};
  std::size_t before = 0;
  TCruiseIndex stopped;
  const TIndexSummary summary =
      stopped.Build(path, options, stop,
                    [&](std::span<const TIndexedStation> stations, std::span<const TIndexedProblem>,
                        const TIndexProgress&) {
                      before += stations.size();
                      stop = true;
                    });
  EXPECT_EQ(summary.End, TIndexEnd::Stopped);
  EXPECT_LE(before, 11U);
}

TEST(CruiseIndexFailures, AnUnreadableSourceIsAnIoError) {
  const TTempDir dir;
  TCruiseIndex index;
  const std::atomic<bool> stop{false};
  EXPECT_THROW(index.Build(dir.Path("missing.dat"), {}, stop), TIoError);
}

}  // namespace
}  // namespace sondrix::test
