// The second thread of a run is handed every other chunk and waited for: a hand-over or a wait
// that misses the other side's change leaves both threads asleep for good. Many rounds, with
// delays on either side, spinning before a sleep or sleeping at once (as beside busy threads of
// an output), or switching between the two while the other side waits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "WorkerThread.h"

namespace sondrix::test {
namespace {

void BusyFor(std::chrono::microseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
  }
}

enum class TSpin { Always, Never, Switching };

class WorkerThread : public ::testing::TestWithParam<TSpin> {};

TEST_P(WorkerThread, EveryRunIsDoneAndSeen) {
  const TSpin spin = GetParam();
  std::mt19937 random(3);
  std::int64_t runs = 0;
  std::chrono::microseconds jobDelay{0};
  TWorkerThread worker([&] {
    BusyFor(jobDelay);
    ++runs;
  });
  ASSERT_TRUE(worker.Started());
  worker.SetSpinning(spin != TSpin::Never);
  constexpr std::int64_t Rounds = 20'000;
  for (std::int64_t round = 0; round < Rounds; ++round) {
    // Mostly at once, now and then past the spin of one side or the other.
    const unsigned pick = random() % 16;
    jobDelay = std::chrono::microseconds(pick == 0 ? 60 : 0);
    worker.Run();
    if (spin == TSpin::Switching) worker.SetSpinning(round % 2 == 0);
    if (pick == 1) BusyFor(std::chrono::microseconds(60));
    worker.Wait();
    ASSERT_EQ(runs, round + 1);
  }
}

std::string SpinName(const testing::TestParamInfo<TSpin>& info) {
  constexpr const char* Names[] = {"Always", "Never", "Switching"};
  return Names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Spin, WorkerThread,
                         ::testing::Values(TSpin::Always, TSpin::Never, TSpin::Switching),
                         SpinName);

}  // namespace
}  // namespace sondrix::test
