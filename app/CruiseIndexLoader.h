#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "sondrix/CruiseIndex.h"

namespace sondrix {

// Builds a cruise index on a thread of its own and hands its batches to this object's thread
// through the event queue, so a window fills as the source is read and stays responsive. The
// stations are handed over, not kept: the receiver holds the one list.
class TCruiseIndexLoader : public QObject {
  Q_OBJECT

 public:
  using TBatch =
      std::function<void(std::vector<TIndexedStation> stations,
                         std::vector<TIndexedProblem> problems, const TIndexProgress& progress)>;
  // `failure` is empty unless the source could not be read.
  using TFinished = std::function<void(const TIndexSummary& summary, const QString& failure)>;

  explicit TCruiseIndexLoader(QObject* parent = nullptr);
  ~TCruiseIndexLoader() override;

  // Stops a load under way (its later batches are dropped) and starts one of `path`.
  void Start(const QString& path, TIndexOptions options);
  // Asks the load to end and waits for its thread; its batches not yet delivered are dropped.
  void Stop();
  bool Running() const { return Thread.joinable() && !Done.load(); }

  // How often batches are handed over at most, in milliseconds: often enough that the view
  // visibly fills, rarely enough that the window's work per delivery does not add up.
  static constexpr qint64 HandOverInterval = 100;

  TBatch OnBatch;
  TFinished OnFinished;

 private:
  std::thread Thread;
  std::shared_ptr<std::atomic<bool>> StopFlag;
  std::atomic<bool> Done{true};
  // Which load a delivery belongs to: one started later makes earlier ones stale.
  unsigned Generation = 0;
};

}  // namespace sondrix
