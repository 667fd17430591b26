#include "Interrupt.h"

#include <atomic>
#include <string>
#include <utility>

#include "ConsoleSignals.h"
#include "Messages.h"

namespace sondrix::cli {

namespace {

// Only lock-free atomics: the handler reads and writes them.
std::atomic<int> CaughtSignal{0};
std::atomic<TConversionRun* const*> GuardedRuns{nullptr};
std::atomic<std::size_t> GuardedRunCount{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<TConversionRun* const*>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);

void StopGuardedRuns() noexcept {
  TConversionRun* const* const runs = GuardedRuns.load();
  const std::size_t count = runs != nullptr ? GuardedRunCount.load() : 0;
  for (std::size_t i = 0; i < count; ++i)
    runs[i]->RequestStop();
}

void OnInterrupt(int signal) noexcept {
  int none = 0;
  CaughtSignal.compare_exchange_strong(none, signal);
  StopGuardedRuns();
}

}  // namespace

TInterruptGuard::TInterruptGuard(TConversionRun& run)
    : TInterruptGuard(std::vector<TConversionRun*>{&run}) {}

TInterruptGuard::TInterruptGuard(std::vector<TConversionRun*> runs) : Runs(std::move(runs)) {
  // The count first: the handler reads as many as both allow.
  GuardedRunCount.store(Runs.size());
  GuardedRuns.store(Runs.data());
  CatchConsoleSignals(OnInterrupt);
}

TInterruptGuard::~TInterruptGuard() {
  ReleaseConsoleSignals();
  GuardedRuns.store(nullptr);
  GuardedRunCount.store(0);
}

int InterruptSignal() noexcept {
  return CaughtSignal.load();
}

void RenewStopRequest() noexcept {
  if (InterruptSignal() != 0) StopGuardedRuns();
}

std::string InterruptSignalName(int signal) {
  std::string name = ConsoleSignalName(signal);
  return name.empty() ? Tr("signal {1}", {std::to_string(signal)}) : name;
}

}  // namespace sondrix::cli
