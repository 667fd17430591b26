#pragma once

#include <QObject>

#include <memory>

namespace sondrix {

// While alive, the system's requests to end the program no longer kill it: each is handed to the
// event loop as Arrived, so a logout or a `kill` during a conversion stops the run and removes
// its unfinished target instead of leaving it cut mid-row. On POSIX systems these are SIGINT,
// SIGTERM and SIGHUP, and one the program was started with ignored (nohup) stays ignored; on
// Windows the console's Ctrl-C, Ctrl-Break and close, told by the signal numbers of <csignal>.
// One instance at a time.
class TStopSignals : public QObject {
  Q_OBJECT

 public:
  explicit TStopSignals(QObject* parent = nullptr);
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;
  ~TStopSignals() override;

  // The first signal that arrived, 0 while none has.
  int FirstSignal() const { return First; }

 signals:
  void Arrived(int signal);

 private:
  // How the system's requests reach the event loop: a pipe the handler writes into, or a handler
  // thread's queued call.
  class TReceiver;
  // On the event loop's thread.
  void Note(int signal) {
    if (First == 0) First = signal;
    emit Arrived(signal);
  }

  std::unique_ptr<TReceiver> Receiver;
  int First = 0;
};

}  // namespace sondrix
