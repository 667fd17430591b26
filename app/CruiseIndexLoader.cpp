#include "CruiseIndexLoader.h"

#include <QMetaObject>
#include <exception>
#include <utility>

#include "IoError.h"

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
    try {
      TCruiseIndex index;
      summary = index.Build(
          sourcePath, options, *stop,
          [&](std::span<const TIndexedStation> stations, std::span<const TIndexedProblem> problems,
              const TIndexProgress& progress) {
            deliver([this, s = std::vector<TIndexedStation>(stations.begin(), stations.end()),
                     p = std::vector<TIndexedProblem>(problems.begin(), problems.end()),
                     progress]() mutable {
              if (OnBatch) OnBatch(std::move(s), std::move(p), progress);
            });
          });
    } catch (const TIoError& error) {
      failure = QString::fromStdString(error.what());
    } catch (const std::exception& error) {
      failure = QString::fromStdString(error.what());
    }
    deliver([this, summary, failure] {
      Done = true;
      if (OnFinished) OnFinished(summary, failure);
    });
  });
}

}  // namespace sondrix
