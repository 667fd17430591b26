// The station record's numbers: counts and years, degrees and minutes, and the number text of
// a position.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchSupport.h"
#include "numbers/Coordinates.h"
#include "numbers/FieldSpec.h"
#include "numbers/ParseNumber.h"

namespace sondrix::bench {
namespace {

using gensource::TSourceLayout;

constexpr std::size_t StationCount = 4096;

const std::vector<std::string>& Stations511() {
  static const std::vector<std::string> stations =
      GeneratedRecords(TSourceLayout::Layout511, TRecordKind::Station, StationCount);
  return stations;
}

// Count and year of each layout-511 station record.
void ParseIntegers(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& line : Stations511()) {
      benchmark::DoNotOptimize(ParseInteger(ColumnText(line, 9, 2)));
      benchmark::DoNotOptimize(ParseInteger(ColumnText(line, 33, 2)));
    }
  }
  state.SetItemsProcessed(Processed(state, 2 * StationCount));
}

// Degrees and minutes of latitude and longitude.
void ParseReals(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& line : Stations511()) {
      benchmark::DoNotOptimize(ParseReal(ColumnText(line, 22, 2), "."));
      benchmark::DoNotOptimize(ParseReal(ColumnText(line, 24, 2), "."));
      benchmark::DoNotOptimize(ParseReal(ColumnText(line, 27, 3), "."));
      benchmark::DoNotOptimize(ParseReal(ColumnText(line, 30, 2), "."));
    }
  }
  state.SetItemsProcessed(Processed(state, 4 * StationCount));
}

// From parsed degrees and minutes to the text of the station part: two per station.
void PositionText(benchmark::State& state) {
  struct TPosition {
    TReal Degrees;
    TReal Minutes;
  };
  std::vector<TPosition> positions;
  for (const std::string& line : Stations511()) {
    positions.push_back(
        {ParseReal(ColumnText(line, 22, 2), "."), ParseReal(ColumnText(line, 24, 2), ".")});
    positions.push_back(
        {ParseReal(ColumnText(line, 27, 3), "."), ParseReal(ColumnText(line, 30, 2), ".")});
  }
  for (auto _ : state) {
    for (const TPosition& p : positions) {
      const double value =
          RoundToThousandths(DecimalDegrees(p.Degrees, p.Minutes, TMinutesUnit::WholeMinutes));
      benchmark::DoNotOptimize(NumberText(value, "."));
    }
  }
  state.SetItemsProcessed(Processed(state, positions.size()));
}

// The same split into its steps, to show which of them costs.
void DecimalDegreesOnly(benchmark::State& state) {
  std::uint64_t minutes = 0;
  for (auto _ : state) {
    minutes = minutes < 59 ? minutes + 1 : 0;
    benchmark::DoNotOptimize(
        DecimalDegrees(RealOf(44), RealOf(minutes), TMinutesUnit::WholeMinutes));
  }
  state.SetItemsProcessed(state.iterations());
}

void RoundToThousandthsOnly(benchmark::State& state) {
  double value = 44.0;
  for (auto _ : state) {
    value = value < 45.0 ? value + 1.0 / 60 : 44.0;
    benchmark::DoNotOptimize(RoundToThousandths(value));
  }
  state.SetItemsProcessed(state.iterations());
}

// Positions are whole thousandths: the values NumberText is given in a conversion.
void NumberTextOnly(benchmark::State& state) {
  std::int64_t thousandths = 44000;
  for (auto _ : state) {
    thousandths = thousandths < 45000 ? thousandths + 17 : 44000;
    const double value = RoundToThousandths(static_cast<double>(thousandths) / 1000.0);
    benchmark::DoNotOptimize(NumberText(value, "."));
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(ParseIntegers);
BENCHMARK(ParseReals);
BENCHMARK(PositionText);
BENCHMARK(DecimalDegreesOnly);
BENCHMARK(RoundToThousandthsOnly);
BENCHMARK(NumberTextOnly);

}  // namespace
}  // namespace sondrix::bench
