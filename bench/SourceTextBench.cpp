// Reading lines: the count pass and the walk's ReadLine over a source in memory.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "SourceText.h"

namespace sondrix::bench {
namespace {

using gensource::TLineEnds;
using gensource::TSourceLayout;

constexpr std::size_t SourceBytes = std::size_t{16} << 20;

void ReadAllLines(benchmark::State& state, TSourceLayout layout, TLineEnds lineEnds) {
  const std::string& text = GeneratedSource(layout, SourceBytes, lineEnds);
  TMemoryFileSystem files(text);
  TSourceText source(files);
  std::size_t lineBytes = 0;
  for (auto _ : state) {
    source.Open("source");
    while (!source.AtEnd())
      lineBytes += source.ReadLine().size();
    benchmark::DoNotOptimize(lineBytes);
  }
  state.SetBytesProcessed(Processed(state, text.size()));
}

void CountLines(benchmark::State& state, TSourceLayout layout) {
  const std::string& text = GeneratedSource(layout, SourceBytes);
  TMemoryFileSystem files(text);
  TSourceText source(files);
  for (auto _ : state) {
    source.Open("source");
    benchmark::DoNotOptimize(source.CountRemainingLines());
  }
  state.SetBytesProcessed(Processed(state, text.size()));
}

BENCHMARK_CAPTURE(ReadAllLines, Layout511CrLf, TSourceLayout::Layout511, TLineEnds::CrLf);
BENCHMARK_CAPTURE(ReadAllLines, Layout511Lf, TSourceLayout::Layout511, TLineEnds::Lf);
BENCHMARK_CAPTURE(ReadAllLines, Layout31CrLf, TSourceLayout::Layout31, TLineEnds::CrLf);
BENCHMARK_CAPTURE(ReadAllLines, Layout31Lf, TSourceLayout::Layout31, TLineEnds::Lf);
BENCHMARK_CAPTURE(CountLines, Layout511, TSourceLayout::Layout511);
BENCHMARK_CAPTURE(CountLines, Layout31, TSourceLayout::Layout31);

}  // namespace
}  // namespace sondrix::bench
