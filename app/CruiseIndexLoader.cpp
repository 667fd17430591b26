#include "CruiseIndexLoader.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <exception>
#include <string>
#include <utility>

#include "ErrorReportText.h"
#include "WindowTexts.h"
#include "sondrix/IoError.h"

namespace sondrix {

TCruiseIndexLoader::TCruiseIndexLoader(QObject* parent) : QObject(parent) {}

TCruiseIndexLoader::~TCruiseIndexLoader() {
  Stop();
}

void TCruiseIndexLoader::Stop() {
  ++Generation;
  if (StopFlag) StopFlag->store(true);
  if (Thread.joinable()) Thread.join();
  Done = true;
}

void TCruiseIndexLoader::Start(const QString& path, TIndexOptions options) {
  Stop();
  const unsigned generation = Generation;
  StopFlag = std::make_shared<std::atomic<bool>>(false);
  Done = false;
  options.Keep = false;
  const std::string sourcePath = path.toStdString();
  Thread = std::thread([this, generation, sourcePath, options, stop = StopFlag] {
    // Deliveries go through the event queue of this object's thread; a delivery for a load that
    // was stopped or replaced meanwhile is dropped there.
    const auto deliver = [this, generation](auto&& call) {
      QMetaObject::invokeMethod(
          this,
          [this, generation, call = std::forward<decltype(call)>(call)]() mutable {
            if (generation == Generation) call();
          },
          Qt::QueuedConnection);
    };
    TIndexSummary summary;
    QString failure;
    // Batches are gathered here and handed over at most every HandOverInterval: one delivery a
    // batch flooded the window's queue with hundreds of them a second, each a model insertion
    // and a repaint.
    std::vector<TIndexedStation> stations;
    std::vector<TIndexedProblem> problems;
    TIndexProgress latest;
    QElapsedTimer sinceHandOver;
    bool first = true;
    const auto handOver = [&] {
      if (stations.empty() && problems.empty()) return;
      deliver([this, s = std::move(stations), p = std::move(problems), latest]() mutable {
        if (OnBatch) OnBatch(std::move(s), std::move(p), latest);
      });
      stations = {};
      problems = {};
      sinceHandOver.start();
    };
    try {
      TCruiseIndex index;
      summary =
          index.Build(sourcePath, options, *stop,
                      [&](std::span<const TIndexedStation> batch,
                          std::span<const TIndexedProblem> found, const TIndexProgress& progress) {
                        stations.insert(stations.end(), batch.begin(), batch.end());
                        problems.insert(problems.end(), found.begin(), found.end());
                        latest = progress;
                        // The first batch at once, so the map shows something as soon as it can.
                        if (first || sinceHandOver.elapsed() >= HandOverInterval) handOver();
                        first = false;
                      });
      handOver();
    } catch (const TIoError& error) {
      handOver();
      // In the user's language, as the main window says it (translate() is thread-safe).
      failure = TWindowTexts::IoFailureCause(error.Code, QString::fromStdString(sourcePath), {});
    } catch (const std::exception& error) {
      handOver();
      failure = QString::fromStdString(std::string(FailureText(error)));
    }
    deliver([this, summary, failure] {
      Done = true;
      if (OnFinished) OnFinished(summary, failure);
    });
  });
}

}  // namespace sondrix
