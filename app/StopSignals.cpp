#include "StopSignals.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace sondrix {

namespace {

constexpr std::array HandledSignals{SIGINT, SIGTERM, SIGHUP};

// A signal handler can reach nothing else: the one place it writes to.
int HandlerFd = -1;

void NoteSignal(int signal) {
  // The interrupted code may be about to read errno, which write can change.
  const int saved = errno;
  const auto number = static_cast<unsigned char>(signal);
  // The pipe is non-blocking: when it is full, signals enough are waiting already.
  [[maybe_unused]] const ssize_t written = ::write(HandlerFd, &number, 1);
  errno = saved;
}

}  // namespace

// The handler writes the signal's number into a socket pair; the event loop reads it when the
// notifier tells it there is something to read.
class TStopSignals::TReceiver {
 public:
  explicit TReceiver(TStopSignals& owner) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, Pipe.data()) != 0)
      throw std::system_error(errno, std::generic_category(), "socketpair");
    HandlerFd = Pipe[1];
    Notifier = std::make_unique<QSocketNotifier>(Pipe[0], QSocketNotifier::Read);
    QObject::connect(Notifier.get(), &QSocketNotifier::activated, &owner, [this, &owner] {
      unsigned char number = 0;
      while (::read(Pipe[0], &number, 1) == 1)
        owner.Note(number);
    });

    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < HandledSignals.size(); ++i) {
      sigaction(HandledSignals[i], nullptr, &Previous[i]);
      if (Previous[i].sa_handler == SIG_IGN) continue;
      Installed[i] = sigaction(HandledSignals[i], &action, nullptr) == 0;
    }
  }
  TReceiver(const TReceiver&) = delete;
  TReceiver& operator=(const TReceiver&) = delete;

  ~TReceiver() {
    for (std::size_t i = 0; i < HandledSignals.size(); ++i) {
      if (Installed[i]) sigaction(HandledSignals[i], &Previous[i], nullptr);
    }
    Notifier.reset();
    HandlerFd = -1;
    ::close(Pipe[0]);
    ::close(Pipe[1]);
  }

 private:
  std::array<int, 2> Pipe{-1, -1};
  std::unique_ptr<QSocketNotifier> Notifier;
  std::array<struct sigaction, HandledSignals.size()> Previous{};
  std::array<bool, HandledSignals.size()> Installed{};
};

TStopSignals::TStopSignals(QObject* parent)
    : QObject(parent), Receiver(std::make_unique<TReceiver>(*this)) {}

TStopSignals::~TStopSignals() = default;

}  // namespace sondrix
