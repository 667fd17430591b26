#include "sondrix/SourceChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "LayoutRun.h"
#include "ProblemMessage.h"
#include "SourceGenerator.h"
#include "TestSupport.h"
#include "core/ConversionError.h"
#include "layouts/RecordFields.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/IoError.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix {
namespace {

using test::Overwrite;
using test::TTempDir;
using test::WriteFile;

// The worked examples of both layouts: a station record announcing one (511) or two (31) data
// records, and a data record.
const std::string Station511 = "1000151102004200012014420N03415W99071508450000001250";
const std::string Data511 =
    "10001512000000  101523181230000000 645812    12    85 031234   512     57123";
const std::string Station31 = "31     20123  0450144305N034127E198707151340        125017";
const std::string Data31 = "32  125 812318050";

std::string Station511With(std::string_view count) {
  return Overwrite(Station511, 9, count);
}
std::string Station31With(std::string_view count) {
  return Overwrite(Station31, 5, count);
}

std::string CrLf(const std::vector<std::string>& lines) {
  return test::Lines(lines);
}
std::string Lf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

struct TChecked {
  std::vector<std::string> Problems;  // "LINE: message"
  std::vector<TSourceProblem> Details;
  std::vector<std::string> Notices;  // "LINE: message", which stop nothing
  TCheckSummary Summary;
};

TChecked CheckFile(const std::string& path, std::optional<int> layoutIndex = std::nullopt,
                   std::string decimalSeparator = ".") {
  TChecked checked;
  TSourceChecker checker(std::move(decimalSeparator));
  checked.Summary = checker.Check(path, layoutIndex, [&](const TSourceProblem& problem) {
    const std::string text = std::to_string(problem.Line) + ": " + ProblemMessage(problem);
    if (problem.Severity == TSeverity::Notice) {
      checked.Notices.push_back(text);
      return;
    }
    checked.Problems.push_back(text);
    checked.Details.push_back(problem);
  });
  EXPECT_EQ(checked.Summary.Notices, static_cast<std::int64_t>(checked.Notices.size()));
  return checked;
}

TRunOutcome ConvertFile(const TTempDir& dir, const std::string& source, int layoutIndex,
                        std::string decimalSeparator = ".") {
  TRunSettings settings;
  settings.DecimalSeparator = std::move(decimalSeparator);
  test::TRecordingHost host;
  const std::string target = dir.Path("target.txt");
  std::filesystem::remove(target);
  TConversionRun run(settings);
  return test::RunPresented(run, source, target, layoutIndex, host);
}

struct TProblemCase {
  const char* Name;
  std::string Source;
  std::vector<std::string> Problems;
  std::int64_t Lines;
  std::int64_t Stations;
  std::int64_t DataRecords;
  std::optional<int> Layout = std::nullopt;  // detected when not given
};

void PrintTo(const TProblemCase& c, std::ostream* out) {
  *out << c.Name;
}

class SourceCheckerProblems : public testing::TestWithParam<TProblemCase> {
 protected:
  TTempDir Dir;
};

// Every planted problem is listed, with its line, what the line was read as, what is wrong, and
// the field's columns and text; the first is where the conversion stops.
TEST_P(SourceCheckerProblems, ListsEveryPlantedProblemAndTheFirstIsWhereConversionStops) {
  const TProblemCase& c = GetParam();
  const std::string path = Dir.Path("source.dat");
  WriteFile(path, c.Source);

  const TChecked checked = CheckFile(path, c.Layout);
  EXPECT_EQ(checked.Problems, c.Problems);
  EXPECT_EQ(checked.Summary.Problems, static_cast<std::int64_t>(c.Problems.size()));
  EXPECT_EQ(checked.Summary.Lines, c.Lines);
  EXPECT_EQ(checked.Summary.Stations, c.Stations);
  EXPECT_EQ(checked.Summary.DataRecords, c.DataRecords);

  const TRunOutcome outcome = ConvertFile(Dir, path, checked.Summary.LayoutIndex);
  if (c.Problems.empty()) {
    EXPECT_EQ(outcome.Kind, TRunOutcomeKind::Converted);
  } else if (checked.Summary.UnknownFormat) {
    EXPECT_EQ(outcome.Kind, TRunOutcomeKind::UnknownFormat);
  } else {
    ASSERT_EQ(outcome.Kind, TRunOutcomeKind::WrongFormat);
    EXPECT_EQ(outcome.Line, checked.Details.front().Line);
  }
}

const std::string S511 = Station511With("02");
const std::string S511x3 = Station511With("03");
const std::string S511x4 = Station511With("04");
const std::string S31x2 = Station31;
const std::string S31x3 = Station31With("   3");

INSTANTIATE_TEST_SUITE_P(
    Layout511, SourceCheckerProblems,
    testing::Values(
        TProblemCase{"Clean",
                     CrLf({S511x3, Data511, Data511, Station511With("01"), S511, Data511}),
                     {},
                     6,
                     3,
                     3},
        TProblemCase{"CleanWithLfAndNoLastLineEnd",
                     Lf({S511x3, Data511, Data511, S511}) + Data511,
                     {},
                     5,
                     2,
                     3},
        TProblemCase{
            "WrongDataTypeCode",
            CrLf({S511x3, Data511, Overwrite(Data511, 6, "513"), S511, Data511}),
            {"3: data record: wrong type code: columns 6-8 hold \"513\", expected \"512\""},
            5,
            2,
            2},
        TProblemCase{
            "ShortStationThenTheNextIsChecked",
            CrLf({S511x4, Data511, Data511, Overwrite(S511, 33, "9x"), Data511, S511, Data511}),
            {"4: data record: more data records announced than follow: the station record of "
             "line 1 announces 3, 2 follow before this station record",
             "4: station record: year not an integer: columns 33-34 hold \"9x\""},
            7,
            2,
            3},
        TProblemCase{
            "SurplusDataRecord",
            CrLf({S511, Data511, Data511, S511, Data511}),
            {"3: station record: wrong type code: columns 6-8 hold \"512\", expected \"511\"; a "
             "data record after the 1 that the station record of line 1 announces"},
            5,
            2,
            2},
        TProblemCase{"BadCountOnTheFirstLineSkipsItsDataRecords",
                     CrLf({Station511With("2 "), Data511, S511, Data511}),
                     {"1: station record: record count not an integer: columns 9-10 hold \"2 \""},
                     4,
                     1,
                     1},
        TProblemCase{"YearAndPositionsEachStopAStation",
                     CrLf({S511, Data511, Overwrite(S511, 33, "9 "), Data511,
                           Overwrite(S511, 24, "2x"), Data511, Overwrite(S511, 27, "-+1"), Data511,
                           Overwrite(S511, 22, "  "), Data511, S511, Data511}),
                     {"3: station record: year not an integer: columns 33-34 hold \"9 \"",
                      "5: station record: latitude minutes not a number: columns 24-25 hold "
                      "\"2x\"",
                      "7: station record: longitude degrees not a number: columns 27-29 hold "
                      "\"-+1\"",
                      "9: station record: latitude degrees not a number: columns 22-23 hold "
                      "\"  \""},
                     12,
                     2,
                     2},
        TProblemCase{"ShortStationRecordLacksTheYear",
                     CrLf({S511.substr(0, 32), Data511, S511, Data511}),
                     {"1: station record: year not an integer: the line ends before column 33"},
                     4,
                     1,
                     1},
        TProblemCase{"SourceEndsInsideAStation",
                     CrLf({S511, Data511, S511x4, Data511}),
                     {"5: data record: more data records announced than follow: the station "
                      "record of line 3 announces 3, 1 follow before the source ends"},
                     4,
                     2,
                     2},
        TProblemCase{"EmptyLinesBetweenAndAtTheEnd",
                     CrLf({S511, Data511, "", S511, Data511, ""}),
                     {"3: station record: wrong type code: the line is empty, expected \"511\"",
                      "6: station record: wrong type code: the line is empty, expected \"511\""},
                     6,
                     2,
                     2},
        TProblemCase{"NothingAfterAProblemStartsAStation",
                     CrLf({S511, Data511, Overwrite(S511, 9, "  "), Data511, Data511, "junk"}),
                     {"3: station record: record count not an integer: columns 9-10 hold \"  \""},
                     6,
                     1,
                     1},
        TProblemCase{"BadBytesAreQuotedEscaped",
                     CrLf({S511, Overwrite(Data511, 6, "\xe9\x01\""), S511, Data511}),
                     {"2: data record: wrong type code: columns 6-8 hold \"\xe9\\x01\\\"\", "
                      "expected \"512\""},
                     4,
                     2,
                     1},
        TProblemCase{"CtrlZEndsTheSource",
                     CrLf({S511x3, Data511}) + "\x1a" + CrLf({Data511, S511, Data511}),
                     {"3: data record: more data records announced than follow: the station "
                      "record of line 1 announces 2, 1 follow before the source ends"},
                     2,
                     1,
                     1},
        TProblemCase{"LoneCarriageReturnTakesNoColumn",
                     CrLf({"10\r" + S511.substr(2), "100\r" + Data511.substr(3)}),
                     {},
                     2,
                     1,
                     1},
        // Only a line's first columns are kept; what follows them changes nothing.
        TProblemCase{"RecordsOfAMegabyteAreCheckedByTheirColumns",
                     CrLf({S511 + std::string(1 << 20, '7'), Data511 + std::string(1 << 20, ' '),
                           Overwrite(S511, 6, "513") + std::string(1 << 20, '\r')}),
                     {"3: station record: wrong type code: columns 6-8 hold \"513\", expected "
                      "\"511\""},
                     3,
                     1,
                     1},
        TProblemCase{"UnknownFormatIsReportedOnceAndNothingElse",
                     CrLf({"station 1", Data511, "", Overwrite(S511, 9, "xx")}),
                     {"1: station record: unknown format: columns 6-8 hold \"on \", expected "
                      "\"511\""},
                     4,
                     0,
                     0},
        TProblemCase{"EmptySourceIsOfUnknownFormat",
                     "",
                     {"1: station record: unknown format: the line is empty, expected \"511\""},
                     0,
                     0,
                     0}),
    [](const testing::TestParamInfo<TProblemCase>& test) { return std::string(test.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    Layout31, SourceCheckerProblems,
    testing::Values(
        TProblemCase{"Clean",
                     CrLf({S31x2, Data31, Data31, Station31With("   0"), S31x2, Data31, Data31}),
                     {},
                     7,
                     3,
                     4},
        TProblemCase{
            "CountAndPositionFields",
            CrLf({Station31With("  2x"), Data31, Data31, Overwrite(S31x2, 20, "4?"), Data31, Data31,
                  Overwrite(S31x2, 29, "1,7"), Data31, Data31, S31x2, Data31, Data31}),
            {"1: station record: record count not an integer: columns 5-8 hold \"  2x\"",
             "4: station record: latitude degrees not a number: columns 20-21 hold "
             "\"4?\"",
             "7: station record: longitude minutes not a number: columns 29-31 hold "
             "\"1,7\""},
            12,
            1,
            2},
        TProblemCase{"WrongAndCutDataRecords",
                     CrLf({S31x3, Data31, "33  125", "3", S31x2, "3", Data31}),
                     {"3: data record: wrong type code: columns 1-2 hold \"33\", expected \"32\"",
                      "6: data record: wrong type code: columns 1-2 hold \"3\", expected \"32\""},
                     7,
                     2,
                     1},
        TProblemCase{"ShortStationAtTheEnd",
                     Lf({S31x2, Data31, Data31, S31x3, Data31}),
                     {"6: data record: more data records announced than follow: the station "
                      "record of line 4 announces 3, 1 follow before the source ends"},
                     5,
                     2,
                     3},
        TProblemCase{"GivenLayoutRejectsAForeignFirstLine",
                     CrLf({S511, S31x2}),
                     {"1: station record: unknown format: columns 1-2 hold \"10\", expected "
                      "\"31\""},
                     2,
                     0,
                     0,
                     Layout31Index}),
    [](const testing::TestParamInfo<TProblemCase>& test) { return std::string(test.param.Name); });

TEST(SourceChecker, ProblemCarriesTheFieldForMachineReaders) {
  TTempDir dir;
  const std::string path = dir.Path("st.dat");
  WriteFile(path, CrLf({S511, Overwrite(Data511, 6, "5  ")}));
  const TChecked checked = CheckFile(path);
  ASSERT_EQ(checked.Details.size(), 1U);
  const TSourceProblem& p = checked.Details.front();
  EXPECT_EQ(p.Line, 2);
  EXPECT_EQ(p.Record, TRecordKind::Data);
  EXPECT_EQ(p.Kind, TProblemKind::WrongTypeCode);
  EXPECT_EQ(ProblemText(p), "wrong type code");
  EXPECT_EQ(p.Field, "type code");
  EXPECT_EQ(ColumnsText(p), "6-8");
  EXPECT_EQ(p.Text, "5  ");
  EXPECT_EQ(p.Expected, "512");
}

// The layout is chosen as the command line's automatic choice does; a layout given is kept even
// when the first line is the other one's.
TEST(SourceChecker, LayoutIsDetectedFromTheFirstLineOrTakenAsGiven) {
  TTempDir dir;
  const std::string path = dir.Path("st.dat");
  WriteFile(path, CrLf({S31x2, Data31, Data31}));
  EXPECT_EQ(CheckFile(path).Summary.LayoutIndex, Layout31Index);
  EXPECT_TRUE(CheckFile(path).Problems.empty());
  const TChecked as511 = CheckFile(path, Layout511Index);
  EXPECT_EQ(as511.Summary.LayoutIndex, Layout511Index);
  EXPECT_TRUE(as511.Summary.UnknownFormat);

  WriteFile(path, "neither\r\n");
  EXPECT_EQ(CheckFile(path).Summary.LayoutIndex, Layout511Index);
}

// Degrees and minutes are read as the conversion reads them, with the same separator.
TEST(SourceChecker, DecimalSeparatorDecidesAsInTheConversion) {
  TTempDir dir;
  const std::string path = dir.Path("st.dat");
  WriteFile(path, CrLf({Overwrite(S511, 27, "3.5"), Data511}));
  for (const std::string separator : {".", ","}) {
    const TChecked checked = CheckFile(path, std::nullopt, separator);
    const TRunOutcome outcome = ConvertFile(dir, path, Layout511Index, separator);
    EXPECT_EQ(checked.Problems.empty(), outcome.Kind == TRunOutcomeKind::Converted) << separator;
  }
  EXPECT_EQ(CheckFile(path, std::nullopt, ",").Problems,
            std::vector<std::string>{"1: station record: longitude degrees not a number: columns "
                                     "27-29 hold \"3.5\""});
}

TEST(SourceChecker, MissingSourceRaisesTheIoFailure) {
  TTempDir dir;
  TSourceChecker checker(".");
  EXPECT_THROW(checker.Check(dir.Path("missing.dat"), std::nullopt, [](const TSourceProblem&) {}),
               TIoError);
}

// Numbers that parse but make no position are blamed on the two fields together; a field that
// does not parse is named, minutes first as the arithmetic reads them.
TEST(DecodePosition, NamesTheFieldThatFails) {
  constexpr TPositionFields Wide{"latitude",
                                 {"latitude degrees", 1, 6},
                                 {"latitude minutes", 7, 6},
                                 {"latitude hemisphere", 13, 1},
                                 TMinutesUnit::WholeMinutes,
                                 'S'};
  const auto failureOf = [&](std::string_view line) -> std::optional<TKeptFailure> {
    TPosition position;
    if (const TFieldFailure failure = DecodePosition(line, Wide, ".", position))
      return TKeptFailure(failure);
    return std::nullopt;
  };
  EXPECT_FALSE(failureOf("    44    30S").has_value());
  TPosition position;
  EXPECT_FALSE(DecodePosition("    44    30S", Wide, ",", position));
  char room[64];
  EXPECT_EQ(std::string_view(room, PutPosition(room, position, ",")), "-44,5");

  const std::optional<TKeptFailure> overflow = failureOf("1E4000    30N");
  ASSERT_TRUE(overflow.has_value());
  EXPECT_EQ(overflow->Fault, TFieldFault::OutOfRange);
  EXPECT_EQ(overflow->Field, "latitude");
  EXPECT_EQ(overflow->StartColumn, 1);
  EXPECT_EQ(overflow->Width, 12);

  const std::optional<TKeptFailure> both = failureOf("    4x    3xN");
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->Fault, TFieldFault::NotANumber);
  EXPECT_EQ(both->Field, "latitude minutes");
  EXPECT_EQ(both->Text, "    3x");
}

// Generated sources with one planted fault each, of every kind the format meets: whatever the
// fault, the check's first problem is the line at which the conversion stops, and a source has
// no problem exactly when it converts.
TEST(SourceChecker, FirstProblemIsWhereTheConversionStopsOnGeneratedSources) {
  TTempDir dir;
  const std::string path = dir.Path("planted.dat");
  std::uint64_t random = 12345;
  const auto below = [&random](std::uint64_t bound) {
    random = random * 6364136223846793005ULL + 1442695040888963407ULL;
    return (random >> 33) % bound;
  };
  constexpr std::string_view Bytes = " 0123456789-+.,$xEe\t\x1a\r\nSsWw5123";
  int failing = 0;
  int converting = 0;
  for (int round = 0; round < 240; ++round) {
    gensource::TGeneratorOptions options;
    options.Layout =
        round % 2 == 0 ? gensource::TSourceLayout::Layout511 : gensource::TSourceLayout::Layout31;
    options.LineEnds = round % 3 == 0 ? gensource::TLineEnds::Mixed : gensource::TLineEnds::CrLf;
    options.Seed = static_cast<std::uint64_t>(round) + 1;
    gensource::TSourceGenerator generator(options);
    std::string source;
    for (int i = 0; i < 6; ++i)
      generator.AppendStation(source);

    // One to three faults: a changed byte, a line lost, doubled or cut, an early end.
    const std::uint64_t faults = 1 + below(3);
    for (std::uint64_t f = 0; f < faults && !source.empty(); ++f) {
      const std::size_t at = below(source.size());
      const std::size_t lineStart =
          source.rfind('\n', at) == std::string::npos ? 0 : source.rfind('\n', at) + 1;
      const std::size_t lineEnd = std::min(source.find('\n', at), source.size());
      switch (below(6)) {
        case 0:
          source[at] = Bytes[below(Bytes.size())];
          break;
        case 1:
          source.erase(lineStart, lineEnd + 1 - lineStart);
          break;
        case 2:
          source.insert(lineStart, source.substr(lineStart, lineEnd + 1 - lineStart));
          break;
        case 3:
          source.erase(at, std::min<std::size_t>(lineEnd, source.size()) - at);
          break;
        case 4:
          source.resize(at);
          break;
        default:
          source.insert(lineStart, below(2) == 0 ? "\r\n" : "\x1a");
          break;
      }
    }
    WriteFile(path, source);
    const TChecked checked = CheckFile(path);
    const TRunOutcome outcome = ConvertFile(dir, path, checked.Summary.LayoutIndex);
    SCOPED_TRACE("round " + std::to_string(round));
    if (outcome.Kind == TRunOutcomeKind::Converted) {
      ++converting;
      EXPECT_TRUE(checked.Problems.empty()) << checked.Problems.front();
    } else if (outcome.Kind == TRunOutcomeKind::UnknownFormat) {
      EXPECT_TRUE(checked.Summary.UnknownFormat);
      EXPECT_EQ(checked.Problems.size(), 1U);
    } else {
      ++failing;
      ASSERT_EQ(outcome.Kind, TRunOutcomeKind::WrongFormat);
      ASSERT_FALSE(checked.Problems.empty());
      EXPECT_EQ(checked.Details.front().Line, outcome.Line) << checked.Problems.front();
    }
  }
  // The faults must reach both sides of the rule.
  EXPECT_GT(failing, 60);
  EXPECT_GT(converting, 10);
}

// Checked for NetCDF, the texts that the sheet copies as they stand and that NetCDF cannot store
// are problems too, each with the conversion's own message; the check goes on with the next
// record, since the record itself is sound. Fields with blanks after their digits are notices
// for either target, and problems of a NetCDF check with strict fields.
struct TNetCdfValueCase {
  const char* Name;
  std::vector<std::string> Lines;
  std::vector<std::string> Problems;  // "LINE: message"
  std::vector<std::string> Notices{};
};

void PrintTo(const TNetCdfValueCase& c, std::ostream* out) {
  *out << c.Name;
}

class SourceCheckerForNetCdf : public testing::TestWithParam<TNetCdfValueCase> {
 protected:
  TChecked CheckForNetCdf(const std::string& path, bool strict) {
    TChecked checked;
    TSourceChecker checker(".");
    checker.CheckFor(TOutputKind::NetCdf);
    checker.SetStrictFields(strict);
    checked.Summary = checker.Check(path, std::nullopt, [&](const TSourceProblem& problem) {
      const std::string text = std::to_string(problem.Line) + ": " + ProblemMessage(problem);
      if (problem.Severity == TSeverity::Notice) {
        checked.Notices.push_back(text);
        return;
      }
      checked.Problems.push_back(text);
      checked.Details.push_back(problem);
    });
    return checked;
  }

  // The first problem is where the run stops, word for word; none: the run converts.
  TRunOutcome ExpectRunAgrees(const std::string& path, const TChecked& checked, bool strict) {
    TRunSettings settings;
    settings.Output = TOutputKind::NetCdf;
    if (strict) settings.Options.push_back({"STRICT_FIELDS", "YES"});
    test::TRecordingHost host;
    const std::string target = Dir.Path("target.nc");
    std::filesystem::remove(target);
    TConversionRun run(settings);
    const TRunOutcome outcome =
        test::RunPresented(run, path, target, checked.Summary.LayoutIndex, host);
    if (checked.Problems.empty()) {
      EXPECT_EQ(outcome.Kind, TRunOutcomeKind::Converted);
      return outcome;
    }
    EXPECT_EQ(outcome.Kind, TRunOutcomeKind::WrongFormat);
    EXPECT_EQ(outcome.Line, checked.Details.front().Line);
    // Word for word: the check's account after "data record: " is the conversion's failure.
    const std::string& first = checked.Problems.front();
    EXPECT_EQ(first.substr(first.size() - std::min(first.size(), outcome.FailureText.size())),
              outcome.FailureText);
    EXPECT_FALSE(std::filesystem::exists(target));
    return outcome;
  }

  TTempDir Dir;
};

TEST_P(SourceCheckerForNetCdf, ListsTheTextsNetCdfCannotStoreAsTheConversionNamesThem) {
  const TNetCdfValueCase& c = GetParam();
  const std::string path = Dir.Path("source.dat");
  WriteFile(path, CrLf(c.Lines));

  // The sheet copies every such text: no problem, and the conversion succeeds.
  const TChecked forSheet = CheckFile(path);
  EXPECT_EQ(forSheet.Problems, std::vector<std::string>{});
  EXPECT_EQ(forSheet.Notices, c.Notices);
  EXPECT_EQ(ConvertFile(Dir, path, forSheet.Summary.LayoutIndex).Kind, TRunOutcomeKind::Converted);

  const TChecked checked = CheckForNetCdf(path, false);
  EXPECT_EQ(checked.Problems, c.Problems);
  EXPECT_EQ(checked.Notices, c.Notices);
  EXPECT_EQ(checked.Summary.Problems, static_cast<std::int64_t>(c.Problems.size()));
  EXPECT_EQ(checked.Summary.Notices, static_cast<std::int64_t>(c.Notices.size()));
  // Without the NetCDF output, the check alone.
#if SONDRIX_HAS_NETCDF
  const TRunOutcome outcome = ExpectRunAgrees(path, checked, false);
  if (outcome.Kind == TRunOutcomeKind::Converted) {
    EXPECT_EQ(outcome.Written.FieldNotices, static_cast<std::int64_t>(c.Notices.size()));
  }
#endif

  // Strict: every notice a problem, where the run refuses it.
  const TChecked strict = CheckForNetCdf(path, true);
  EXPECT_EQ(strict.Notices, std::vector<std::string>{});
  for (const std::string& notice : c.Notices) {
    const std::string refused = notice.substr(0, notice.find(", read as"));
    EXPECT_NE(std::find(strict.Problems.begin(), strict.Problems.end(), refused),
              strict.Problems.end())
        << refused;
  }
#if SONDRIX_HAS_NETCDF
  ExpectRunAgrees(path, strict, true);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Values, SourceCheckerForNetCdf,
    testing::Values(
        TNetCdfValueCase{"Clean511", {Station511With("03"), Data511, Data511}, {}},
        TNetCdfValueCase{"Clean31", {Station31, Data31, Data31}, {}},
        // A letter, two signs: every one listed, in line order; blanks after digits noticed, and
        // the fields after them read on.
        TNetCdfValueCase{"Layout511Fields",
                         {Station511With("04"), Overwrite(Data511, 19, "12 x"), Data511,
                          Overwrite(Overwrite(Data511, 15, "12  "), 23, "--123")},
                         {"2: data record: Temperature (columns 19-22): '12 x' is not a number",
                          "4: data record: Salinity (columns 23-27): '--123' is not a number"},
                         {"4: data record: Depth (columns 15-18): '12  ' has blanks after its "
                          "digits, read as zeros: 1200"}},
        TNetCdfValueCase{"Layout31Fields",
                         {Station31With("   3"), Data31, Overwrite(Data31, 13, "1-805"),
                          Overwrite(Data31, 8, " 8 23")},
                         {"3: data record: Salinity (columns 13-17): '1-805' is not a number"},
                         {"4: data record: Temperature (columns 8-12): ' 8 23' has blanks after "
                          "its digits, read as zeros: 8.023"}},
        // Cut inside a field: layout 511 pads its data records with blanks, layout 31 takes the
        // text the line holds.
        TNetCdfValueCase{"CutFields",
                         {Station511With("02"), Data511.substr(0, 21)},
                         {},
                         {"2: data record: Temperature (columns 19-22): '152 ' has blanks after "
                          "its digits, read as zeros: 15.2"}},
        // Dates that do not exist, and a bottom depth that is no number; the station's data
        // records are checked all the same.
        TNetCdfValueCase{
            "Layout511Station",
            {Overwrite(Station511With("02"), 35, "13"), Overwrite(Data511, 19, "1a23")},
            {"1: station record: month (columns 35-36): '13' is not a month",
             "2: data record: Temperature (columns 19-22): '1a23' is not a number"}},
        TNetCdfValueCase{
            "Layout31Stations",
            {Overwrite(Station31, 37, "0431"), Data31, Data31, Overwrite(Station31, 53, "12x4"),
             Data31, Overwrite(Data31, 3, "1 2  ")},
            {"1: station record: day (columns 39-40): '31' is not a day of 1987-04",
             "4: station record: bottom depth (columns 53-56): '12x4' is not a number"},
            {"6: data record: Depth (columns 3-7): '1 2  ' has blanks after its "
             "digits, read as zeros: 1020"}},
        TNetCdfValueCase{"CutFields31",
                         {Station31With("   1"), Data31.substr(0, 10)},
                         {},
                         {"2: data record: Temperature (columns 8-12): ' 81' is cut short by the "
                          "line's end, read as 8.1"}},
        TNetCdfValueCase{"StationFields",
                         {Overwrite(Station511With("02"), 49, "11 0"), Data511},
                         {},
                         {"1: station record: bottom depth (columns 49-52): '11 0' has blanks "
                          "after its digits, read as zeros: 1100"}}));

}  // namespace
}  // namespace sondrix
