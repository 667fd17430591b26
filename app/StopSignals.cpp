/*
 * Turns SIGINT, SIGTERM and SIGHUP into the Qt signal Arrived, emitted outside the signal handler.
 * The handler writes the signal's number as one byte into a socket pair, and a notifier on the
 * other end calls Drain. The handler's descriptor and the saved actions are shared by the whole
 * process, so two of these objects must not live at once.
 */
#include "StopSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace sondrix {

namespace {

constexpr std::array HandledSignals{SIGINT, SIGTERM, SIGHUP};

// A signal handler can reach nothing else: the one place it writes to.
int HandlerFd = -1;
std::array<struct sigaction, HandledSignals.size()> Previous{};
std::array<bool, HandledSignals.size()> Installed{};

void NoteSignal(int signal) {
  // The interrupted code may be about to read errno, which write can change.
  const int saved = errno;
  const auto number = static_cast<unsigned char>(signal);
  // The pipe is non-blocking: when it is full, signals enough are waiting already.
  [[maybe_unused]] const ssize_t written = ::write(HandlerFd, &number, 1);
  errno = saved;
}

}  // namespace

TStopSignals::TStopSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, Pipe) != 0)
    throw std::system_error(errno, std::generic_category(), "socketpair");
  // Set before any handler is installed, since a signal may come at once.
  HandlerFd = Pipe[1];
  Notifier = std::make_unique<QSocketNotifier>(Pipe[0], QSocketNotifier::Read);
  connect(Notifier.get(), &QSocketNotifier::activated, this, &TStopSignals::Drain);

  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < HandledSignals.size(); ++i) {
    sigaction(HandledSignals[i], nullptr, &Previous[i]);
    // A signal ignored from the start, as under nohup, stays ignored.
    if (Previous[i].sa_handler == SIG_IGN) continue;
    Installed[i] = sigaction(HandledSignals[i], &action, nullptr) == 0;
  }
}

TStopSignals::~TStopSignals() {
  // Handlers go first, so none writes to a closed descriptor.
  for (std::size_t i = 0; i < HandledSignals.size(); ++i) {
    if (Installed[i]) sigaction(HandledSignals[i], &Previous[i], nullptr);
    Installed[i] = false;
  }
  Notifier.reset();
  HandlerFd = -1;
  ::close(Pipe[0]);
  ::close(Pipe[1]);
}

void TStopSignals::Drain() {
  unsigned char number = 0;
  while (::read(Pipe[0], &number, 1) == 1) {
    if (First == 0) First = number;
    emit Arrived(number);
  }
}

}  // namespace sondrix
