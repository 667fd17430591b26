#include "Interrupt.h"

#include <poll.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

#include "Messages.h"

namespace sondrix::cli {

namespace {

constexpr std::array<int, 3> InterruptSignals{SIGINT, SIGTERM, SIGHUP};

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

std::array<struct sigaction, InterruptSignals.size()> PreviousActions{};
std::array<bool, InterruptSignals.size()> Installed{};

extern "C" void OnInterrupt(int signal) {
  int none = 0;
  CaughtSignal.compare_exchange_strong(none, signal);
  StopGuardedRuns();
}

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : InterruptSignals)
    sigaddset(&set, signal);
  return set;
}

}  // namespace

TInterruptGuard::TInterruptGuard(TConversionRun& run)
    : TInterruptGuard(std::vector<TConversionRun*>{&run}) {}

TInterruptGuard::TInterruptGuard(std::vector<TConversionRun*> runs) : Runs(std::move(runs)) {
  // The count first: the handler reads as many as both allow.
  GuardedRunCount.store(Runs.size());
  GuardedRuns.store(Runs.data());
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_mask = InterruptSet();
  // No SA_RESTART: a wait for the user's answer must end when the user interrupts.
  action.sa_flags = 0;
  for (std::size_t i = 0; i < InterruptSignals.size(); ++i) {
    struct sigaction& previous = PreviousActions[i];
    Installed[i] = sigaction(InterruptSignals[i], nullptr, &previous) == 0 &&
                   previous.sa_handler != SIG_IGN &&
                   sigaction(InterruptSignals[i], &action, nullptr) == 0;
  }
}

TInterruptGuard::~TInterruptGuard() {
  for (std::size_t i = 0; i < InterruptSignals.size(); ++i) {
    if (Installed[i]) sigaction(InterruptSignals[i], &PreviousActions[i], nullptr);
  }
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
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return Tr("signal {1}", {std::to_string(signal)});
  }
}

bool WaitUntilReadable(int fd) {
  // The signals stay blocked except inside ppoll, so one that comes between the check and the
  // wait still ends the wait instead of being missed.
  const sigset_t interrupts = InterruptSet();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
  bool readable = false;
  while (InterruptSignal() == 0) {
    pollfd watched{fd, POLLIN, 0};
    const int ready = ppoll(&watched, 1, nullptr, &previous);
    // Another failure is left to the read that follows, which reports it.
    if (ready > 0 || (ready < 0 && errno != EINTR)) {
      readable = true;
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return readable;
}

}  // namespace sondrix::cli
