// Cutting and decoding the fields of data records into the data part of a row.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchSupport.h"
#include "formats/odv/CellCutter.h"
#include "formats/odv/OdvSheetWriter.h"
#include "layouts/tgm31/Layout31.h"
#include "layouts/tgm511/Layout511.h"
#include "numbers/FieldSpec.h"

namespace sondrix::bench {
namespace {

using gensource::TSourceLayout;

constexpr std::size_t RecordCount = 4096;

// Data records as the converter cuts them: layout 511 brings short records to 76 characters.
std::vector<std::string> RecordsAsCut(TSourceLayout layout) {
  std::vector<std::string> records = GeneratedRecords(layout, TRecordKind::Data, RecordCount);
  if (layout == TSourceLayout::Layout511) {
    for (std::string& record : records)
      if (record.size() < 76) record.resize(76, ' ');
  }
  return records;
}

std::span<const TFieldSpec> FieldsOf(TSourceLayout layout) {
  if (layout == TSourceLayout::Layout511) return Layout511Fields;
  return Layout31Fields;
}

TBlankPatterns BlanksOf(TSourceLayout layout) {
  if (layout == TSourceLayout::Layout511) return Layout511BlankPatterns;
  return Layout31BlankPatterns;
}

void CutFields(benchmark::State& state, TSourceLayout layout) {
  const std::vector<std::string> records = RecordsAsCut(layout);
  for (auto _ : state) {
    for (const std::string& record : records) {
      for (const TFieldSpec& field : FieldsOf(layout))
        benchmark::DoNotOptimize(ColumnText(record, field.StartColumn, field.Length));
    }
  }
  state.SetItemsProcessed(Processed(state, records.size()));
}

void DecodeFields(benchmark::State& state, TSourceLayout layout) {
  const std::vector<std::string> records = RecordsAsCut(layout);
  for (auto _ : state) {
    for (const std::string& record : records) {
      for (const TFieldSpec& field : FieldsOf(layout))
        benchmark::DoNotOptimize(DecodeField(record, field, BlanksOf(layout)));
    }
  }
  state.SetItemsProcessed(Processed(state, records.size()));
}

// The data part of every record decoded straight into the row, as the layouts build it.
void BuildDataPartsDirect(benchmark::State& state, TSourceLayout layout) {
  const std::vector<std::string> records = RecordsAsCut(layout);
  std::string dataPart;
  for (auto _ : state) {
    for (const std::string& record : records) {
      dataPart.clear();
      for (const TFieldSpec& field : FieldsOf(layout))
        TOdvSheetWriter::AppendCell(dataPart, record, field, BlanksOf(layout));
      benchmark::DoNotOptimize(dataPart.data());
    }
  }
  state.SetItemsProcessed(Processed(state, records.size()));
}

// The data part of every record through the layout's cell cutter, as a conversion builds it; the
// records as read, since the cutters pad or cut them themselves.
template <class TCells>
void CutCells(benchmark::State& state, TSourceLayout layout) {
  const std::vector<std::string> records = GeneratedRecords(layout, TRecordKind::Data, RecordCount);
  std::vector<char> dataPart(TCells::MaxDataPartSize);
  for (auto _ : state) {
    for (const std::string& record : records)
      benchmark::DoNotOptimize(TCells::Put(record, dataPart.data()));
  }
  state.SetItemsProcessed(Processed(state, records.size()));
}

using T511Cells =
    TCellCutter<Layout511Fields, Layout511BlankPatterns, TShortRecords::PadWithBlanks>;
using T31Cells = TCellCutter<Layout31Fields, Layout31BlankPatterns, TShortRecords::CutAsRead>;
const auto CutCells511 = CutCells<T511Cells>;
const auto CutCells31 = CutCells<T31Cells>;

BENCHMARK_CAPTURE(CutFields, Layout511, TSourceLayout::Layout511);
BENCHMARK_CAPTURE(CutFields, Layout31, TSourceLayout::Layout31);
BENCHMARK_CAPTURE(DecodeFields, Layout511, TSourceLayout::Layout511);
BENCHMARK_CAPTURE(DecodeFields, Layout31, TSourceLayout::Layout31);
BENCHMARK_CAPTURE(BuildDataPartsDirect, Layout511, TSourceLayout::Layout511);
BENCHMARK_CAPTURE(BuildDataPartsDirect, Layout31, TSourceLayout::Layout31);
BENCHMARK_CAPTURE(CutCells511, Layout511, TSourceLayout::Layout511)->Name("CutCells/Layout511");
BENCHMARK_CAPTURE(CutCells31, Layout31, TSourceLayout::Layout31)->Name("CutCells/Layout31");

}  // namespace
}  // namespace sondrix::bench
