// Reading lines: the count pass and the walk's ReadLine over a source in memory.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "source/SourceText.h"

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

// The count pass in blocks of state.range(0) KiB, for the choice of the default; 16384 KiB, the
// whole source, leaves the second thread nothing to count.
void CountLinesInBlocks(benchmark::State& state) {
  const std::string& text = GeneratedSource(TSourceLayout::Layout31, SourceBytes);
  TMemoryFileSystem files(text);
  TSourceText source(files);
  const auto blockSize = static_cast<std::size_t>(state.range(0)) << 10;
  for (auto _ : state) {
    source.Open("source");
    benchmark::DoNotOptimize(source.CountRemainingLines(blockSize));
  }
  state.SetBytesProcessed(Processed(state, text.size()));
}

BENCHMARK_CAPTURE(ReadAllLines, Layout511CrLf, TSourceLayout::Layout511, TLineEnds::CrLf);
BENCHMARK_CAPTURE(ReadAllLines, Layout511Lf, TSourceLayout::Layout511, TLineEnds::Lf);
BENCHMARK_CAPTURE(ReadAllLines, Layout31CrLf, TSourceLayout::Layout31, TLineEnds::CrLf);
BENCHMARK_CAPTURE(ReadAllLines, Layout31Lf, TSourceLayout::Layout31, TLineEnds::Lf);
BENCHMARK_CAPTURE(CountLines, Layout511, TSourceLayout::Layout511);
BENCHMARK_CAPTURE(CountLines, Layout31, TSourceLayout::Layout31);
BENCHMARK(CountLinesInBlocks)
    ->Arg(128)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(8192)
    ->Arg(16384)
    ->UseRealTime();

}  // namespace
}  // namespace sondrix::bench
