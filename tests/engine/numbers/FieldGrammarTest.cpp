// Every value of a NetCDF target is the number its sheet cell shows, through the real run: on one
// and on several threads, through each layout's shortcut with SSE4.1 vectors, field by field,
// and through the reader of any layout; the check, the run and the index
// count the same fields with blanks after their digits.
#include <gtest/gtest.h>
#if SONDRIX_HAS_NETCDF
#include <netcdf.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "GeneratedSource.h"
#include "ProblemMessage.h"
#include "SourceGenerator.h"
#include "TestSupport.h"
#include "formats/netcdf/NetCdfLines.h"
#include "formats/netcdf/NetCdfOutput.h"
#include "layouts/StationLayout.h"
#include "layouts/tgm31/Layout31.h"
#include "layouts/tgm511/Layout511.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/CruiseIndex.h"
#include "sondrix/LayoutCatalog.h"
#include "sondrix/SourceChecker.h"

namespace sondrix {
namespace {

using gensource::TLineEnds;
using gensource::TSourceLayout;
using test::TTempDir;

// The number a cell shows: blanks before the first digit count as nothing, every blank after it
// is a zero, the point stands as written; a blank or sign between the point and the first digit
// holds a digit's place ("  -73" of an F5.3 field is "  .-73": -0.073). Nothing for no digit.
std::optional<double> CellNumber(std::string_view cell) {
  const std::size_t first = cell.find_first_of("0123456789");
  if (first == std::string_view::npos) return std::nullopt;
  std::string head(cell.substr(0, first));
  std::string text;
  bool negative = false;
  bool afterPoint = false;
  for (const char c : head) {
    if (c == '.') {
      text += '.';
      afterPoint = true;
    } else if (c == '-' || c == '+') {
      negative = c == '-';
      if (afterPoint) text += '0';
    } else if (c == ' ') {
      if (afterPoint) text += '0';
    } else {
      text += c;
    }
  }
  for (const char c : cell.substr(first))
    text += c == ' ' ? '0' : c;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  EXPECT_EQ(end, text.c_str() + text.size()) << "cell '" << cell << "'";
  return negative ? -value : value;
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(separator, from);
    if (at == std::string_view::npos) {
      if (from < text.size()) parts.emplace_back(text.substr(from));
      return parts;
    }
    parts.emplace_back(text.substr(from, at - from));
    from = at + separator.size();
  }
}

// The values of a NetCDF target: each level column's in the order of the layout's columns, as
// doubles, and each profile's bottom depth and row count.
struct TTargetValues {
  std::vector<std::vector<double>> Columns;
  std::vector<double> BottomDepths;
  std::vector<int> RowSizes;
};

#if SONDRIX_HAS_NETCDF
TTargetValues ReadTarget(const std::string& path) {
  TTargetValues target;
  int file = -1;
  EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &file), NC_NOERR);
  int obs = -1;
  EXPECT_EQ(nc_inq_dimid(file, "obs", &obs), NC_NOERR);
  std::size_t levels = 0;
  nc_inq_dimlen(file, obs, &levels);
  int count = 0;
  nc_inq_nvars(file, &count);
  for (int v = 0; v < count; ++v) {
    int dimensions = 0;
    int dimension = -1;
    nc_inq_varndims(file, v, &dimensions);
    if (dimensions != 1) continue;
    nc_inq_vardimid(file, v, &dimension);
    nc_type type = NC_NAT;
    nc_inq_vartype(file, v, &type);
    // The columns' values; their quality flags are bytes.
    if (dimension != obs || type == NC_BYTE) continue;
    std::vector<double> values(levels);
    if (levels > 0) {
      EXPECT_EQ(nc_get_var_double(file, v, values.data()), NC_NOERR);
    }
    // Blanks as NaN, as the cells' none.
    double fill = 0;
    EXPECT_EQ(nc_get_att_double(file, v, "_FillValue", &fill), NC_NOERR);
    std::replace(values.begin(), values.end(), fill, std::numeric_limits<double>::quiet_NaN());
    target.Columns.push_back(std::move(values));
  }
  int id = -1;
  int profile = -1;
  std::size_t profiles = 0;
  EXPECT_EQ(nc_inq_dimid(file, "profile", &profile), NC_NOERR);
  nc_inq_dimlen(file, profile, &profiles);
  target.BottomDepths.resize(profiles);
  target.RowSizes.resize(profiles);
  EXPECT_EQ(nc_inq_varid(file, "bottom_depth", &id), NC_NOERR);
  if (profiles > 0) nc_get_var_double(file, id, target.BottomDepths.data());
  std::replace(target.BottomDepths.begin(), target.BottomDepths.end(), NetCdfDoubleFill,
               std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(nc_inq_varid(file, "row_size", &id), NC_NOERR);
  if (profiles > 0) nc_get_var_int(file, id, target.RowSizes.data());
  nc_close(file);
  return target;
}
#endif

// A stored value against a cell: NaN for none; a float32 column's value is the nearest float.
bool SameValue(double stored, std::optional<double> expected, bool asFloat) {
  if (!expected) return std::isnan(stored);
  if (asFloat) return static_cast<float>(stored) == static_cast<float>(*expected);
  return stored == *expected;
}

// The built-in layouts under descriptions of their own, which no format lists: their lines take
// any layout's reader, not a layout's shortcut.
inline constexpr TLayoutDescription Unlisted511 = Layout511Description;
inline constexpr TLayoutDescription Unlisted31 = Layout31Description;

struct TRunPath {
  const char* Name;
  bool Listed;
  bool PortablePaths;  // the shortcut field by field, as without SSE4.1
};

constexpr std::array<TRunPath, 3> RunPaths{{{"SSE4.1", true, false},
                                            {"field by field", true, true},
                                            {"any layout's reader", false, false}}};

// The shortcut's field-by-field path, which a processor without SSE4.1 takes.
TNetCdfLevelLine FieldByField(int layoutIndex) {
  return layoutIndex == Layout511Index
             ? &NetCdfLevelLineOf<Layout511Description, TCodePaths::Portable>
             : &NetCdfLevelLineOf<Layout31Description, TCodePaths::Portable>;
}

class FieldGrammarRun : public testing::TestWithParam<TSourceLayout> {};

TEST_P(FieldGrammarRun, EveryValueIsTheNumberItsSheetCellShows) {
  const TSourceLayout layout = GetParam();
  const int index = layout == TSourceLayout::Layout511 ? Layout511Index : Layout31Index;
  const TTempDir dir;
  const std::string source = dir.Path("source.dat");
  {
    gensource::TGeneratorOptions options{layout, TLineEnds::CrLf, 11};
    options.BlanksAfterDigits = true;
    test::WriteFile(source, test::GeneratedSource(std::size_t{3} << 20, options));
  }

  // The sheet's cells, row by row.
  TConversionRun sheetRun;
  test::TRecordingHost sheetHost;
  ASSERT_EQ(sheetRun.Run(source, dir.Path("sheet.txt"), index, sheetHost).Kind,
            TRunOutcomeKind::Converted);
  std::vector<std::vector<std::string>> rows;
  for (const std::string& row : Split(test::ReadFile(dir.Path("sheet.txt")), "\r\n")) {
    if (row.rfind("Cruise\t", 0) != 0) rows.push_back(Split(row, "\t"));
  }
  const std::span<const TColumn> columns = BuiltInLayouts().At(index).Description().Columns;

  // What the check and the index notice.
  TSourceChecker checker(".");
  checker.CheckFor(TOutputKind::NetCdf);
  const TCheckSummary check = checker.Check(source, index, [](const TSourceProblem&) {});
  EXPECT_EQ(check.Problems, 0);
  ASSERT_GT(check.Notices, 100);
  TCruiseIndex cruiseIndex;
  const std::atomic<bool> stop{false};
  EXPECT_EQ(cruiseIndex.Build(source, {}, stop).Notices, check.Notices);

  // Without the NetCDF output, the check, the index and the field-by-field path below.
#if SONDRIX_HAS_NETCDF
  const TDescribedLayout<Unlisted511> unlisted511;
  const TDescribedLayout<Unlisted31> unlisted31;
  const TLayoutEntry unlistedEntries[] = {{&unlisted511}, {&unlisted31}};
  const TLayoutCatalog unlisted(unlistedEntries);
  for (const TRunPath& path : RunPaths) {
    const TLayoutCatalog& catalog = path.Listed ? BuiltInLayouts() : unlisted;
    for (const unsigned processors : {1U, 4U}) {
      SCOPED_TRACE(std::string(path.Name) + ", " + std::to_string(processors) + " processors");
      TRunSettings settings;
      settings.Output = TOutputKind::NetCdf;
      settings.WalkPlan = TWalkPlan{.ChunkSize = 64 << 10, .Processors = processors};
      settings.PortablePaths = path.PortablePaths;
      TConversionRun run(settings, nullptr, catalog);
      test::TRecordingHost host;
      const std::string target = dir.Path("target.nc");
      std::filesystem::remove(target);
      const TRunOutcome outcome = run.Run(source, target, index, host);
      ASSERT_EQ(outcome.Kind, TRunOutcomeKind::Converted) << outcome.FailureText;
      EXPECT_EQ(outcome.Written.FieldNotices, check.Notices);

      const TTargetValues values = ReadTarget(target);
      ASSERT_EQ(values.Columns.size(), columns.size());
      ASSERT_EQ(values.Columns[0].size(), rows.size());
      std::size_t row = 0;
      int mismatches = 0;
      for (std::size_t p = 0; p < values.RowSizes.size(); ++p) {
        for (int level = 0; level < values.RowSizes[p]; ++level, ++row) {
          const std::vector<std::string>& cells = rows[row];
          ASSERT_EQ(cells.size(), 8 + 2 * columns.size());
          if (!SameValue(values.BottomDepths[p], CellNumber(cells[7]), false) &&
              ++mismatches < 10) {
            ADD_FAILURE() << "row " << row + 2 << ": bottom depth '" << cells[7] << "' is "
                          << values.BottomDepths[p];
          }
          for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string& cell = cells[8 + 2 * c];
            const bool asFloat = FitsFloat32(columns[c].Field);
            if (!SameValue(values.Columns[c][row], CellNumber(cell), asFloat) &&
                ++mismatches < 10) {
              ADD_FAILURE() << "row " << row + 2 << ": " << columns[c].Name << " '" << cell
                            << "' is " << values.Columns[c][row];
            }
          }
        }
      }
      EXPECT_EQ(row, rows.size());
      EXPECT_EQ(mismatches, 0);
    }
  }
#endif

  // The field-by-field path, line by line: every line it takes gives its row's cells.
  const TNetCdfLevelLine fieldByField = FieldByField(index);
  const TStationLayout& decoder = *BuiltInLayouts().At(index).Layout;
  std::size_t row = 0;
  std::size_t taken = 0;
  int mismatches = 0;
  std::array<double, MaxLevelColumns> values{};
  for (const std::string& line : Split(test::ReadFile(source), "\r\n")) {
    if (!decoder.IsDataRecord(line)) continue;
    ASSERT_LT(row, rows.size());
    const std::vector<std::string>& cells = rows[row++];
    if (!fieldByField(line, values)) continue;
    ++taken;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const std::string& cell = cells[8 + 2 * c];
      if (!SameValue(values[c], CellNumber(cell), FitsFloat32(columns[c].Field)) &&
          ++mismatches < 10) {
        ADD_FAILURE() << "field by field, row " << row + 1 << ": " << columns[c].Name << " '"
                      << cell << "' is " << values[c];
      }
    }
  }
  EXPECT_EQ(row, rows.size());
  EXPECT_GT(taken, rows.size() / 2);
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FieldGrammarRun,
                         testing::Values(TSourceLayout::Layout511, TSourceLayout::Layout31));

// --strict-fields: the first field with blanks after its digits stops the run at its line, as
// the strict check names it first.
TEST(FieldGrammarStrict, TheRunStopsWhereTheStrictCheckFindsTheFirstNotice) {
  for (const TSourceLayout layout : {TSourceLayout::Layout511, TSourceLayout::Layout31}) {
    const int index = layout == TSourceLayout::Layout511 ? Layout511Index : Layout31Index;
    SCOPED_TRACE(index == Layout511Index ? "layout 511" : "layout 31");
    const TTempDir dir;
    const std::string source = dir.Path("source.dat");
    gensource::TGeneratorOptions options{layout, TLineEnds::Lf, 3};
    options.BlanksAfterDigits = true;
    test::WriteFile(source, test::GeneratedSource(std::size_t{256} << 10, options));

    std::vector<TSourceProblem> problems;
    TSourceChecker checker(".");
    checker.CheckFor(TOutputKind::NetCdf);
    checker.SetStrictFields(true);
    const TCheckSummary check = checker.Check(
        source, index, [&](const TSourceProblem& problem) { problems.push_back(problem); });
    EXPECT_EQ(check.Notices, 0);
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.front().Kind, TProblemKind::ValueNotStorable);

#if SONDRIX_HAS_NETCDF
    for (const unsigned processors : {1U, 4U}) {
      TRunSettings settings;
      settings.Output = TOutputKind::NetCdf;
      settings.Options = {{"STRICT_FIELDS", "YES"}};
      settings.WalkPlan = TWalkPlan{.ChunkSize = 16 << 10, .Processors = processors};
      TConversionRun run(settings);
      test::TRecordingHost host;
      const TRunOutcome outcome = run.Run(source, dir.Path("target.nc"), index, host);
      EXPECT_EQ(outcome.Kind, TRunOutcomeKind::WrongFormat);
      EXPECT_EQ(outcome.Line, problems.front().Line);
      const std::string message = ProblemMessage(problems.front());
      EXPECT_EQ(
          message.substr(message.size() - std::min(message.size(), outcome.FailureText.size())),
          outcome.FailureText);
    }
#endif
  }
}

}  // namespace
}  // namespace sondrix
