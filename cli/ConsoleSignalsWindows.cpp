#include <windows.h>

#include <atomic>
#include <csignal>

#include "ConsoleSignals.h"

namespace sondrix::cli {

namespace {

std::atomic<TInterruptCall> Called{nullptr};
static_assert(std::atomic<TInterruptCall>::is_always_lock_free);

// The system calls it on a thread of its own; returning TRUE keeps the process alive, so the run
// can remove the target it began. The console's close, a logoff and a shutdown end the process
// once this returns whatever it says: they are left to the system.
BOOL WINAPI OnConsoleControl(DWORD event) {
  const TInterruptCall call = Called.load();
  if (call == nullptr) return FALSE;
  switch (event) {
    case CTRL_C_EVENT:
      call(SIGINT);
      return TRUE;
    case CTRL_BREAK_EVENT:
      call(SIGBREAK);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void CatchConsoleSignals(TInterruptCall onInterrupt) {
  Called.store(onInterrupt);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void ReleaseConsoleSignals() {
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  Called.store(nullptr);
}

std::string ConsoleSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGBREAK:
      return "SIGBREAK";
    default:
      return {};
  }
}

}  // namespace sondrix::cli
