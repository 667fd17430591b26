#pragma once

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RunProgress.h"
#include "sondrix/ConversionHost.h"
#include "sondrix/ConversionRun.h"

class QThread;

namespace sondrix {

// One source of a run and where it goes.
struct TRunJob {
  std::string Source;
  std::string Target;
  int LayoutIndex = TConversionRun::DetectLayout;
  // A batch's file found below a folder given: the folder under the batch's folder that its
  // target goes to, made just before the file is converted ("" for the batch's folder).
  std::string Subfolder{};
  // Its share of a batch's progress.
  std::int64_t Bytes = 0;
};

// What one press of Convert, or one batch, hands to the run's thread.
struct TRunRequest {
  std::vector<TRunJob> Jobs;
  TRunSettings Settings{};
  // A batch writes only inside its folder; its existing targets were asked about before it.
  std::optional<std::string> BatchFolder{};
  bool ReplaceExisting = false;
};

// Runs the window's conversions on a thread of its own, so that the window keeps drawing and
// taking Stop and close while a run walks. What the run asks and tells reaches the window as
// queued signals on the window's thread; the overwrite question holds the run's thread until
// the window has an answer, or until the run is stopped, which counts as No.
class TRunController : public QObject {
  Q_OBJECT

 public:
  // Asked on the window's thread; true when the target may be replaced.
  using TAskOverwrite = std::function<bool(const std::string& targetPath)>;

  explicit TRunController(TAskOverwrite askOverwrite, QObject* parent = nullptr);
  // Stops a run under way and waits for its thread: the run removes its unfinished target.
  ~TRunController() override;
  TRunController(const TRunController&) = delete;
  TRunController& operator=(const TRunController&) = delete;

  // False while a run is under way.
  bool Start(TRunRequest request);
  // From Start until Finished has been emitted.
  bool Running() const { return RunThread != nullptr; }
  bool RunningBatch() const { return Running() && Batch; }
  // Ends the file under way before its next row and the files after it; an open overwrite
  // question counts as No. Safe from any thread.
  void RequestStop();
  // Where the run stands now; the window reads it as often as it draws.
  TRunProgress Progress() const;
  // Called on the run's thread after each step of a walk, with the job and its position; tests
  // hold a run there to act while it walks. Set only while no run is under way.
  using TStepWitness = std::function<void(std::size_t job, std::int64_t position)>;
  void SetStepWitness(TStepWitness witness) { StepWitness = std::move(witness); }

  // A test sees what a run thread does on the window's behalf: each host call is made on it.
  static bool OnRunThread();

 signals:
  // One file of the request ended (a batch's files each in turn).
  void JobEnded(std::size_t job, const TRunOutcome& outcome);
  // The run's thread is done: every outcome, in the order of the jobs; the files after a stopped
  // one have none. `failure`: a fault of the program that ended the run, for the default report.
  void Finished(const std::vector<TRunOutcome>& outcomes, const std::string& failure);

 private:
  class THost;
  void RunJobs(const TRunRequest& request);
  TRunOutcome RunJob(const TRunRequest& request, std::size_t job, TConversionRun& run);
  void EndRun(std::vector<TRunOutcome> outcomes, std::string failure);
  // On the run's thread: the window's answer, or No once the run is stopped.
  bool AskAndWait(const std::string& targetPath);

  TAskOverwrite AskOverwrite;
  TStepWitness StepWitness;
  std::unique_ptr<QThread> RunThread;
  bool Batch = false;

  mutable std::mutex Guard;  // everything below
  std::condition_variable AnswerArrived;
  TConversionRun* ActiveRun = nullptr;
  bool StopRequested = false;
  std::uint64_t QuestionNumber = 0;
  std::optional<bool> Answer;
  TRunProgress Shown;
};

}  // namespace sondrix
