// Writing rows, and a whole conversion run over a source in memory: every engine step from the
// count pass to the last row, without the disk.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "BenchSupport.h"
#include "formats/odv/OdvSheetWriter.h"
#include "sondrix/ConversionRun.h"

namespace sondrix::bench {
namespace {

using gensource::TLineEnds;
using gensource::TSourceLayout;

constexpr std::size_t SourceBytes = std::size_t{16} << 20;

void WriteRows(benchmark::State& state) {
  TMemoryFileSystem files("");
  TOdvSheetWriter writer(files);
  const std::string cruise = "0042-9907\t";
  const std::string station = "012-01\tB\t07/15/1999\t08:45\t-34.25\t44.333\t1250";
  const std::string data =
      "\t  10\t1\t15.23\t1\t18.123\t1\t 645\t1\t8.12\t1\t \t1\t .12\t1\t \t1\t 85\t1\t123\t1\t .03"
      "\t1\t12.34\t1\t \t1\t \t1\t .57\t1\t123\t1\t5.12\t1";
  writer.Open("target");
  for (auto _ : state)
    writer.WriteRow(cruise, station, data);
  writer.Close();
  state.SetBytesProcessed(static_cast<std::int64_t>(files.BytesWritten()));
}

void ConvertInMemory(benchmark::State& state, TSourceLayout layout, TLineEnds lineEnds) {
  const std::string& text = GeneratedSource(layout, SourceBytes, lineEnds);
  TMemoryFileSystem files(text);
  TConversionRun run({}, &files);
  TQuietHost host;
  const int layoutIndex = layout == TSourceLayout::Layout511 ? Layout511Index : Layout31Index;
  for (auto _ : state) {
    if (run.Run("source", "target", layoutIndex, host).Kind != TRunOutcomeKind::Converted)
      throw std::runtime_error("the generated source did not convert");
  }
  state.SetBytesProcessed(Processed(state, text.size()));
  state.counters["target_bytes"] = static_cast<double>(files.BytesWritten());
}

BENCHMARK(WriteRows);
BENCHMARK_CAPTURE(ConvertInMemory, Layout511CrLf, TSourceLayout::Layout511, TLineEnds::CrLf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertInMemory, Layout511Lf, TSourceLayout::Layout511, TLineEnds::Lf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertInMemory, Layout31CrLf, TSourceLayout::Layout31, TLineEnds::CrLf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertInMemory, Layout31Lf, TSourceLayout::Layout31, TLineEnds::Lf)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sondrix::bench
