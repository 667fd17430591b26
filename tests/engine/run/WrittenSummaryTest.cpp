// The summary a run returns of what it wrote must be the target's own account: its stations,
// rows, dates and area, whichever format, on one thread or two, wherever chunks end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "SourceGenerator.h"
#include "TestSupport.h"
#include "run/WrittenSummary.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/CruiseIndex.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix::test {
namespace {

using gensource::TLineEnds;
using gensource::TSourceLayout;

std::string Generated(TSourceLayout layout, std::uint64_t seed, std::size_t bytes) {
  // Whole fields only, so that the NetCDF target converts the same source.
  gensource::TSourceGenerator generator(
      {.Layout = layout, .LineEnds = TLineEnds::Mixed, .Seed = seed, .CutInsideFields = false});
  std::string source;
  while (source.size() < bytes)
    generator.AppendStation(source);
  return source;
}

// The least and the greatest `key` of the stations, in a loop: clang 14 and 15 do not take
// libstdc++'s views.
template <typename TKey>
auto Extremes(const std::vector<TIndexedStation>& stations, TKey key) {
  auto least = key(stations.front());
  auto greatest = least;
  for (const TIndexedStation& station : stations) {
    least = std::min(least, key(station));
    greatest = std::max(greatest, key(station));
  }
  return std::pair{least, greatest};
}

// "07/15/1987" and "13:40" as TWrittenSummary keeps a moment.
std::int64_t MomentOf(const TIndexedStation& station) {
  const auto number = [](std::string_view text) { return std::stoll(std::string(text)); };
  const std::string_view date = station.Date;
  const std::string_view time = station.Time;
  return (((number(date.substr(6)) * 100 + number(date.substr(0, 2))) * 100 +
           number(date.substr(3, 2))) *
              100 +
          number(time.substr(0, 2))) *
             100 +
         number(time.substr(3, 2));
}

// The sheet's rows, and its stations as runs of rows with the same station columns.
struct TSheetCount {
  std::int64_t Rows = 0;
  std::int64_t StationsWithRows = 0;
};

TSheetCount CountSheet(const std::string& sheet) {
  TSheetCount count;
  std::istringstream lines(sheet);
  std::string line;
  std::getline(lines, line);  // the header
  std::string previous;
  while (std::getline(lines, line)) {
    ++count.Rows;
    // Cruise to bottom depth: the first eight cells.
    std::size_t end = 0;
    for (int cell = 0; cell < 8 && end != std::string::npos; ++cell)
      end = line.find('\t', end + (cell == 0 ? 0 : 1));
    std::string station = line.substr(0, end);
    if (station != previous) ++count.StationsWithRows;
    previous = std::move(station);
  }
  return count;
}

TEST(WrittenSummary, IsWhatTheTargetHolds) {
  const TTempDir dir;
  for (const TSourceLayout layout : {TSourceLayout::Layout511, TSourceLayout::Layout31}) {
    const int layoutIndex = layout == TSourceLayout::Layout511 ? Layout511Index : Layout31Index;
    const std::string sourcePath = dir.Path("source.dat");
    WriteFile(sourcePath, Generated(layout, 11, 600'000));

    TCruiseIndex index;
    const std::atomic<bool> stop{false};
    index.Build(sourcePath, {.LayoutIndex = layoutIndex}, stop);
    const std::vector<TIndexedStation>& stations = index.Stations();
    ASSERT_GT(stations.size(), 100U);
    std::int64_t levels = 0;
    std::int64_t withLevels = 0;
    for (const TIndexedStation& station : stations) {
      levels += station.Levels;
      if (station.Levels > 0) ++withLevels;
    }
    ASSERT_LT(withLevels, static_cast<std::int64_t>(stations.size()))
        << "the source should hold stations without levels";
    const auto [south, north] =
        Extremes(stations, [](const TIndexedStation& s) { return s.Latitude; });
    const auto [west, east] =
        Extremes(stations, [](const TIndexedStation& s) { return s.Longitude; });
    const auto [first, last] = Extremes(stations, MomentOf);

    // Alone, two threads writing on the walk's first, four with the writer's own; small chunks
    // put many boundaries in, and leave some chunks too little room, so stations are resumed.
    struct TPlan {
      std::size_t ChunkSize;
      unsigned Processors;
    };
    for (const TPlan plan : {TPlan{0, 1}, TPlan{4096, 2}, TPlan{65536, 4}, TPlan{300, 2}}) {
      for (const TOutputKind kind : {TOutputKind::OdvSheet, TOutputKind::NetCdf}) {
        if (kind == TOutputKind::NetCdf && !SONDRIX_HAS_NETCDF) continue;
        SCOPED_TRACE("layout " + std::string(LayoutName(layoutIndex)) + ", chunks of " +
                     std::to_string(plan.ChunkSize) + ", " + std::to_string(plan.Processors) +
                     " processors, " + std::string(OutputEntry(kind).Name));
        TRunSettings settings;
        settings.WalkPlan = TWalkPlan{.ChunkSize = plan.ChunkSize, .Processors = plan.Processors};
        settings.Output = kind;
        TConversionRun run(settings);
        const std::string targetPath =
            dir.Path("target" + std::string(OutputEntry(kind).Extension));
        std::filesystem::remove(targetPath);
        TRecordingHost host;
        const TRunOutcome outcome = RunPresented(run, sourcePath, targetPath, layoutIndex, host);
        ASSERT_EQ(outcome.Kind, TRunOutcomeKind::Converted) << outcome.FailureText;
        const TWrittenSummary& written = outcome.Written;
        EXPECT_EQ(written.Stations, static_cast<std::int64_t>(stations.size()));
        EXPECT_EQ(written.Rows, levels);
        if (kind == TOutputKind::OdvSheet) {
          const TSheetCount sheet = CountSheet(ReadFile(targetPath));
          EXPECT_EQ(written.Rows, sheet.Rows);
          EXPECT_EQ(sheet.StationsWithRows, withLevels);
        }
        EXPECT_EQ(written.FirstMoment, first);
        EXPECT_EQ(written.LastMoment, last);
        EXPECT_DOUBLE_EQ(written.SouthLatitude, south);
        EXPECT_DOUBLE_EQ(written.NorthLatitude, north);
        EXPECT_DOUBLE_EQ(written.WestLongitude, west);
        EXPECT_DOUBLE_EQ(written.EastLongitude, east);
      }
    }
  }
}

// A wrong line ends the run: the summary counts the rows before it, which the sheet holds.
TEST(WrittenSummary, CountsTheRowsBeforeAWrongLine) {
  const TTempDir dir;
  std::string source = Generated(TSourceLayout::Layout511, 3, 200'000);
  // A type code no record has, a little past the middle, at the start of a line.
  std::size_t line = source.find('\n', source.size() / 2) + 1;
  source[line + 6] = 'x';
  WriteFile(dir.Path("source.dat"), source);
  for (const unsigned processors : {1U, 2U}) {
    TRunSettings settings;
    settings.WalkPlan = TWalkPlan{.ChunkSize = 4096, .Processors = processors};
    TConversionRun run(settings);
    TRecordingHost host;
    const TRunOutcome outcome =
        RunPresented(run, dir.Path("source.dat"), dir.Path("target.txt"), Layout511Index, host);
    ASSERT_EQ(outcome.Kind, TRunOutcomeKind::WrongFormat);
    EXPECT_EQ(outcome.Written.Rows, CountSheet(ReadFile(dir.Path("target.txt"))).Rows);
    EXPECT_GT(outcome.Written.Stations, 0);
  }
}

TEST(WrittenSummary, MomentText) {
  EXPECT_EQ(MomentText(198707151340), "1987-07-15 13:40");
  EXPECT_EQ(MomentText(200001020304), "2000-01-02 03:04");
}

}  // namespace
}  // namespace sondrix::test
