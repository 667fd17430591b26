#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace sondrix {

// While alive, SIGINT, SIGTERM and SIGHUP no longer kill the program: each is handed to the event
// loop as Arrived, so a logout or a `kill` during a conversion stops the run and removes its
// unfinished target instead of leaving it cut mid-row. A signal the program was started with
// ignored (nohup) stays ignored. One instance at a time.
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
  void Drain();

  int Pipe[2] = {-1, -1};  // the handler writes the signal's number; the event loop reads it
  std::unique_ptr<QSocketNotifier> Notifier;
  int First = 0;
};

}  // namespace sondrix
