#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sondrix/ConversionRun.h"

namespace sondrix::cli {

// While alive, the console's interrupts (ConsoleSignals.h) no longer kill the program: the first
// one is recorded and stops the run's walk before its next row, so the run can remove the target
// it began.
class TInterruptGuard {
 public:
  explicit TInterruptGuard(TConversionRun& run);
  // Every run of a batch converting files side by side: a signal stops them all. The runs must
  // outlive the guard.
  explicit TInterruptGuard(std::vector<TConversionRun*> runs);
  TInterruptGuard(const TInterruptGuard&) = delete;
  TInterruptGuard& operator=(const TInterruptGuard&) = delete;
  ~TInterruptGuard();

 private:
  std::vector<TConversionRun*> Runs;
};

// The signal that interrupted the program, 0 while none has.
int InterruptSignal() noexcept;

// Asks the runs again to stop when a signal has come: a run forgets a request made before it
// started.
void RenewStopRequest() noexcept;

// "SIGINT", "SIGTERM", "SIGHUP", "SIGBREAK", else "signal N".
std::string InterruptSignalName(int signal);

}  // namespace sondrix::cli
