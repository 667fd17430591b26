#include <poll.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "ConsoleSignals.h"
#include "Interrupt.h"

namespace sondrix::cli {

namespace {

constexpr std::array<int, 3> InterruptSignals{SIGINT, SIGTERM, SIGHUP};

std::atomic<TInterruptCall> Called{nullptr};
static_assert(std::atomic<TInterruptCall>::is_always_lock_free);

std::array<struct sigaction, InterruptSignals.size()> PreviousActions{};
std::array<bool, InterruptSignals.size()> Installed{};

extern "C" void OnInterrupt(int signal) {
  if (const TInterruptCall call = Called.load()) call(signal);
}

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : InterruptSignals)
    sigaddset(&set, signal);
  return set;
}

}  // namespace

void CatchConsoleSignals(TInterruptCall onInterrupt) {
  Called.store(onInterrupt);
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

void ReleaseConsoleSignals() {
  for (std::size_t i = 0; i < InterruptSignals.size(); ++i) {
    if (Installed[i]) sigaction(InterruptSignals[i], &PreviousActions[i], nullptr);
    Installed[i] = false;
  }
  Called.store(nullptr);
}

std::string ConsoleSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return {};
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
