// What every layout shares, over the catalog: the first-line rule, the walk at any read buffer,
// typed levels against the sheet's shortcut; and a made-up third layout with an output of its own,
// through the real walk on one and two threads and through the check, as a new layout or format
// would be added.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ProblemMessage.h"
#include "SourceGenerator.h"
#include "TestSupport.h"
#include "formats/OutputFormat.h"
#include "formats/netcdf/NetCdfLevelLineFor.h"
#include "formats/odv/OdvSheetCells.h"
#include "formats/odv/OdvSheetOutput.h"
#include "formats/odv/SheetCellsFor.h"
#include "layouts/PositionFields.h"
#include "layouts/tgm31/Layout31.h"
#include "layouts/tgm511/Layout511.h"
#include "port/SystemFileSystem.h"
#include "run/StationWalk.h"
#include "sondrix/ConversionHost.h"
#include "sondrix/LayoutCatalog.h"
#include "sondrix/SourceChecker.h"
#include "source/SourceText.h"

namespace sondrix {
namespace {

using test::ReadFile;
using test::TRecordingHost;
using test::TTempDir;
using test::WriteFile;

TEST(LayoutFirstLines, EachLayoutAcceptsOnlyItsTypeCodeInItsColumns) {
  struct TCase {
    int Layout;
    std::string_view Line;
    bool Accepted;
  };
  const TCase cases[] = {
      {Layout31Index, "31", true},
      {Layout31Index, "311", true},
      {Layout31Index, " 31", false},
      {Layout31Index, "3", false},
      {Layout31Index, "", false},
      {Layout31Index, "32", false},
      {Layout31Index, "x31", false},
      {Layout31Index, "13", false},
      {Layout511Index, "10001511", true},
      {Layout511Index, "     511", true},
      {Layout511Index, "511", false},
      {Layout511Index, "1000511", false},
      {Layout511Index, "100001511", false},
      {Layout511Index, "10001 511", false},
      {Layout511Index, "1000151", false},
      {Layout511Index, "10001512", false},
      {Layout511Index, "", false},
      {Layout511Index, "1000151102004200012014420N03415W99071508450000001250", true},
      {Layout31Index, "31     20123  0450144305N034127E198707151340        125017", true},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(BuiltInLayouts().At(c.Layout).Layout->IsStationRecord(c.Line), c.Accepted)
        << "layout " << LayoutName(c.Layout) << ": '" << c.Line << "'";
  }
}

// The sheet's header comes from the layout's columns.
TEST(LayoutFirstLines, HeaderNamesEveryColumnWithItsUnit) {
  EXPECT_EQ(SheetHeader(Layout31Description),
            "Cruise\tStation\tType\tmon/day/yr\thh:mm\tLongitude [degrees_east]\tLatitude "
            "[degrees_north]\tBot. Depth [m]\tDepth [m]\tQF\tTemperature [C]\tQF\tSalinity "
            "[promille]\tQF");
  EXPECT_TRUE(SheetHeader(Layout511Description).ends_with("\tOkisl [ml-g/l]\tQF"));
}

std::string Generated(gensource::TSourceLayout layout, gensource::TLineEnds ends, int stations,
                      std::uint64_t seed) {
  gensource::TSourceGenerator generator({layout, ends, seed});
  std::string text;
  for (int i = 0; i < stations; ++i)
    generator.AppendStation(text);
  return text;
}

// Walks a source straight into a sheet, past the run: the output, the read buffer, the shortcut
// and the plan are the test's.
std::string WalkToSheet(const TLayoutEntry& entry, const std::string& sourcePath,
                        const std::string& targetPath, std::size_t bufferSize,
                        const TSheetCells* cells, TWalkPlan plan, std::int64_t& steps,
                        TWalkResult& result) {
  TSystemFileSystem files;
  TSourceText source(files, bufferSize);
  source.Open(sourcePath);
  const std::string firstLine(source.ReadLineStart(StationLayoutColumns));
  source.Rewind();
  source.SetLineNumber(0);
  TOdvSheetOutput output(files, ".", cells);
  output.Open(targetPath);
  output.Begin(*entry.Layout, entry.Layout->DecodeCruise(firstLine));
  TRecordingHost host;
  const std::atomic<bool> noStop{false};
  result = TStationWalk(*entry.Layout, ".", plan).Run(source, output, host, noStop);
  output.Close(false);
  steps = host.Steps;
  return ReadFile(targetPath);
}

// Typed levels and the sheet's shortcut write the same bytes, at every read buffer (a buffer
// smaller than a line makes every line a freshly built text, so no view may outlive the next
// read), on one thread and two.
TEST(LayoutWalks, TypedLevelsWriteWhatTheShortcutWrites) {
  TTempDir dir;
  struct TCase {
    int Layout;
    gensource::TSourceLayout Generator;
  };
  for (const TCase c : {TCase{Layout511Index, gensource::TSourceLayout::Layout511},
                        TCase{Layout31Index, gensource::TSourceLayout::Layout31}}) {
    const TLayoutEntry& entry = BuiltInLayouts().At(c.Layout);
    const std::string sourcePath = dir.Path("source.dat");
    WriteFile(sourcePath, Generated(c.Generator, gensource::TLineEnds::Mixed, 300, 7));
    std::int64_t referenceSteps = 0;
    TWalkResult result;
    const std::string reference =
        WalkToSheet(entry, sourcePath, dir.Path("reference.txt"), TSourceText::DefaultBufferSize,
                    SheetCellsFor(entry.Description()), {.ChunkSize = 0, .Processors = 1},
                    referenceSteps, result);
    ASSERT_EQ(result.End, TWalkEnd::Completed);
    ASSERT_GT(referenceSteps, 300);
    for (const std::size_t bufferSize : {std::size_t{3}, std::size_t{77}, std::size_t{4096}}) {
      for (const TSheetCells* cells :
           {SheetCellsFor(entry.Description()), static_cast<const TSheetCells*>(nullptr)}) {
        for (const TWalkPlan plan : {TWalkPlan{.ChunkSize = 0, .Processors = 1},
                                     TWalkPlan{.ChunkSize = 1000, .Processors = 2}}) {
          SCOPED_TRACE("layout " + std::string(LayoutName(c.Layout)) + ", buffer " +
                       std::to_string(bufferSize) + (cells ? ", shortcut" : ", typed") +
                       ", chunks " + std::to_string(plan.ChunkSize));
          std::int64_t steps = 0;
          EXPECT_EQ(WalkToSheet(entry, sourcePath, dir.Path("out.txt"), bufferSize, cells, plan,
                                steps, result),
                    reference);
          EXPECT_EQ(result.End, TWalkEnd::Completed);
          EXPECT_EQ(steps, referenceSteps);
        }
      }
    }
  }
}

// A third layout, made up here: station records "ST" with a count in columns 3-4 and a position
// in tenths of minutes, data records "DT" with a depth and two values.
constexpr TColumn TideColumns[] = {
    {"Depth", "m", {3, 4, 0}}, {"Height", "cm", {7, 3, 1}}, {"Speed", "cm/s", {10, 3, 0}}};
constexpr std::string_view TideBlanks[] = {"   ", "    "};
constexpr TLayoutDescription TideDescription{
    .Name = "tide",
    .TypeCode = {"type code", 1, 2},
    .StationCode = "ST",
    .DataCode = "DT",
    .Count = {"record count", 3, 2},
    .CruiseCode = {"cruise", 22, 3},
    .CruiseSuffix = {"cruise suffix", 25, 1},
    .StationNumber = {"station", 19, 3},
    .Year = {"year", 26, 4},
    .Month = {"month", 30, 2},
    .Day = {"day", 32, 2},
    .Longitude =
        PositionFields(LongitudeNames, {11, 3}, {14, 3}, 17, TMinutesUnit::TenthsOfMinutes),
    .Latitude = PositionFields(LatitudeNames, {5, 2}, {7, 3}, 10, TMinutesUnit::TenthsOfMinutes),
    .Columns = TideColumns,
    .BlankPatterns = TideBlanks,
    .ShortRecords = TShortRecords::PadWithBlanks,
};

// An output of its own that keeps the typed records it is given, as text, in order.
class TCollectedRecords final : public TChunkSink {
 public:
  void PutStation(const TStationRecord& station) override {
    Lines.push_back("station " + std::string(station.StationNumber) + " " +
                    std::string(station.Year) + "-" + std::string(station.Month) + "-" +
                    std::string(station.Day) + " " + std::to_string(station.Latitude.Value()) +
                    " " + std::to_string(station.Longitude.Value()) + " announces " +
                    std::to_string(station.DataRecords));
  }
  void ResumeStation(const TStationRecord&) override {}
  void PutLevel(const TLevelRecord& level) override {
    std::string line = "level";
    for (std::size_t i = 0; i < level.Count; ++i)
      line += level.Values[i].IsBlank ? " _" : " [" + std::string(level.Values[i].Text) + "]";
    Lines.push_back(line);
    ++LevelCount;
  }
  bool HasRoomForLevel() const override { return Lines.size() < Room; }
  void Clear() override {
    Lines.clear();
    LevelCount = 0;
  }
  std::int64_t Levels() const override { return LevelCount; }

  std::vector<std::string> Lines;
  std::int64_t LevelCount = 0;
  std::size_t Room = SIZE_MAX;
};

class TCollectingOutput final : public TOutputFormat, public TOutputSchedule {
 public:
  void Open(const std::string&) override {}
  void Begin(const TStationLayout& layout, const TCruise& cruise) override {
    Main.Lines.push_back("layout " + std::string(layout.Description().Name) + " cruise " +
                         std::string(cruise.Code) + "/" + std::string(cruise.Suffix));
  }
  TRecordSink& Records() override { return Main; }
  TOutputSchedule* Schedule() override { return this; }
  std::unique_ptr<TChunkSink> NewChunkSink(std::size_t) override {
    auto chunk = std::make_unique<TCollectedRecords>();
    chunk->Room = ChunkRoom;
    return chunk;
  }
  void WriteOut(const TChunkSink* chunk) override {
    if (chunk == nullptr) return;
    const auto& lines = static_cast<const TCollectedRecords*>(chunk)->Lines;
    Main.Lines.insert(Main.Lines.end(), lines.begin(), lines.end());
  }
  void Close(bool) override {}
  void Discard() override { Main.Lines.clear(); }

  TCollectedRecords Main;
  std::size_t ChunkRoom = SIZE_MAX;
};

std::string TideStation(int count, std::string_view number) {
  return "ST" + std::string(count < 10 ? " " : "") + std::to_string(count) + "44305N034127E " +
         std::string(number) + "AB1X19870715";
}

// A format finds its shortcut by the layout's description: each built-in layout has its own, a
// layout whose description is not listed has none, though it be a copy of a listed one.
constexpr TLayoutDescription Copy511 = Layout511Description;

TEST(LayoutShortcuts, BelongToTheListedDescriptionsOnly) {
  EXPECT_EQ(SheetCellsFor(LayoutDescription(Layout511Index)), &SheetCellsOf<Layout511Description>);
  EXPECT_EQ(SheetCellsFor(LayoutDescription(Layout31Index)), &SheetCellsOf<Layout31Description>);
  EXPECT_EQ(NetCdfLevelLineFor(LayoutDescription(Layout511Index)),
            &NetCdfLevelLineOf<Layout511Description>);
  EXPECT_EQ(NetCdfLevelLineFor(LayoutDescription(Layout31Index)),
            &NetCdfLevelLineOf<Layout31Description>);
  for (const TLayoutDescription* unlisted : {&Copy511, &TideDescription}) {
    EXPECT_EQ(SheetCellsFor(*unlisted), nullptr) << unlisted->Name;
    EXPECT_EQ(NetCdfLevelLineFor(*unlisted), nullptr) << unlisted->Name;
  }
}

TEST(MadeUpLayout, WalksOnOneAndTwoThreadsAndChecksThroughTheCatalog) {
  const TDescribedLayout<TideDescription> tide;
  const TLayoutEntry entries[] = {{&tide}};
  const TLayoutCatalog catalog(entries);
  ASSERT_EQ(catalog.Count(), 1);
  EXPECT_EQ(catalog.IndexOfName("tide"), 1);

  TTempDir dir;
  std::string text;
  std::vector<std::string> expected = {"layout tide cruise AB1/X"};
  for (int station = 0; station < 40; ++station) {
    const int count = station % 7;
    const std::string number = std::to_string(100 + station);
    text += TideStation(count, number) + "\r\n";
    expected.push_back("station " + number + " 1987-07-15 44.508000 34.212000 announces " +
                       std::to_string(count));
    for (int level = 0; level < count; ++level) {
      // A short record: its last value is blank once padded.
      text += "DT" + std::to_string(1000 + level) + " 5" + (level % 2 ? "" : " 12") + "\r\n";
      expected.push_back("level [" + std::to_string(1000 + level) + "] [ 5 ]" +
                         (level % 2 ? " _" : " [12 ]"));
    }
  }
  const std::string path = dir.Path("tide.dat");
  WriteFile(path, text);
  ASSERT_EQ(catalog.DetectSource(path), 1);

  for (const TWalkPlan plan :
       {TWalkPlan{.ChunkSize = 0, .Processors = 1}, TWalkPlan{.ChunkSize = 64, .Processors = 2},
        TWalkPlan{.ChunkSize = 333, .Processors = 4}}) {
    for (const std::size_t chunkRoom : {SIZE_MAX, std::size_t{3}}) {
      SCOPED_TRACE("chunk " + std::to_string(plan.ChunkSize) + ", room " +
                   std::to_string(chunkRoom));
      TSystemFileSystem files;
      TSourceText source(files);
      source.Open(path);
      TCollectingOutput output;
      output.ChunkRoom = chunkRoom;
      output.Begin(tide, tide.DecodeCruise(source.ReadLineStart(StationLayoutColumns)));
      source.Rewind();
      source.SetLineNumber(0);
      TRecordingHost host;
      const std::atomic<bool> noStop{false};
      const TWalkResult result = TStationWalk(tide, ".", plan).Run(source, output, host, noStop);
      EXPECT_EQ(result.End, TWalkEnd::Completed);
      EXPECT_EQ(output.Main.Lines, expected);
      EXPECT_EQ(host.Steps, static_cast<std::int64_t>(expected.size()) - 41);
    }
  }

  // A fault of this layout is found by the walk and by the check alike, at the same line.
  std::string broken = text;
  broken.replace(broken.find("DT1002"), 2, "DX");
  WriteFile(path, broken);
  {
    TSystemFileSystem files;
    TSourceText source(files);
    source.Open(path);
    TCollectingOutput output;
    TRecordingHost host;
    const std::atomic<bool> noStop{false};
    const TWalkResult result = TStationWalk(tide, ".", {.ChunkSize = 64, .Processors = 2})
                                   .Run(source, output, host, noStop);
    EXPECT_EQ(result.End, TWalkEnd::WrongFormat);
    EXPECT_EQ(result.Failure.Field, "type code");
    EXPECT_EQ(result.Failure.Text, "DX");
    const std::int64_t failingLine = source.LineNumber();
    std::vector<TSourceProblem> problems;
    TSourceChecker checker(".", nullptr, catalog);
    const TCheckSummary summary =
        checker.Check(path, std::nullopt, [&](const TSourceProblem& problem) {
          if (problem.Severity == TSeverity::Error) problems.push_back(problem);
        });
    ASSERT_EQ(summary.Problems, 1);
    EXPECT_EQ(problems[0].Line, failingLine);
    EXPECT_EQ(ProblemMessage(problems[0]),
              "data record: wrong type code: columns 1-2 hold \"DX\", expected \"DT\"");
  }
}

}  // namespace
}  // namespace sondrix
