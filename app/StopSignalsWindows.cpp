#include "StopSignals.h"

#include <windows.h>

#include <QMetaObject>

#include <csignal>
#include <mutex>

namespace sondrix {

namespace {

// The console's handler runs on a thread of its own, made by the system for each event: it
// reaches the owner only under the guard, and the owner leaves before it is destroyed.
std::mutex ReceiverGuard;
TStopSignals* Owner = nullptr;

int SignalOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return SIGBREAK;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return SIGTERM;
    default:
      return 0;
  }
}

}  // namespace

// A program started from a console gets its Ctrl-C, Ctrl-Break and close there; a program
// started from the desktop has no console, and the session's end reaches it as Qt's
// commitDataRequest instead.
class TStopSignals::TReceiver {
 public:
  explicit TReceiver(TStopSignals& owner) {
    {
      const std::lock_guard lock(ReceiverGuard);
      Owner = &owner;
    }
    Installed = SetConsoleCtrlHandler(&TReceiver::Handle, TRUE) != 0;
  }
  TReceiver(const TReceiver&) = delete;
  TReceiver& operator=(const TReceiver&) = delete;

  ~TReceiver() {
    if (Installed) SetConsoleCtrlHandler(&TReceiver::Handle, FALSE);
    const std::lock_guard lock(ReceiverGuard);
    Owner = nullptr;
  }

 private:
  // TRUE: handled, the system does not end the program at once. After a close, logoff or
  // shutdown it still ends it a few seconds after this returns; the run has stopped by then.
  static BOOL WINAPI Handle(DWORD event) {
    const int signal = SignalOf(event);
    if (signal == 0) return FALSE;
    const std::lock_guard lock(ReceiverGuard);
    if (Owner == nullptr) return FALSE;
    TStopSignals* owner = Owner;
    QMetaObject::invokeMethod(
        owner, [owner, signal] { owner->Note(signal); }, Qt::QueuedConnection);
    return TRUE;
  }

  bool Installed = false;
};

TStopSignals::TStopSignals(QObject* parent)
    : QObject(parent), Receiver(std::make_unique<TReceiver>(*this)) {}

TStopSignals::~TStopSignals() = default;

}  // namespace sondrix
