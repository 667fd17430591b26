#include "RunController.h"

#include <QThread>
#include <algorithm>
#include <exception>

#include "BatchPlanner.h"
#include "ErrorReportText.h"
#include "sondrix/FileSystem.h"
#include "sondrix/IoError.h"

namespace sondrix {

namespace {

thread_local bool IsRunThread = false;

}  // namespace

// What one file's run asks of the window, answered on the run's thread: the progress is kept for
// the window to read, the overwrite question goes to the window's thread and waits there.
class TRunController::THost final : public TConversionHost {
 public:
  THost(TRunController& controller, TConversionRun& run, std::size_t job, TRunProgressMeter meter)
      : Controller(controller), Run(run), Job(job), Meter(meter) {}

  bool ConfirmOverwrite(const std::string& targetPath) override {
    // A batch asked once, before its first file.
    if (Controller.Batch) return ReplaceInBatch;
    return Controller.AskAndWait(targetPath);
  }
  void SetProgressMaxValue(std::int64_t maxValue) override {
    Meter.SetMaxValue(maxValue);
    Publish();
  }
  void SetProgressVisible(bool visible) override {
    // A batch's one row of LEDs stays shown from its first file to its last.
    if (Controller.Batch) return;
    const std::lock_guard lock(Controller.Guard);
    Controller.Shown.Visible = visible;
  }
  void StepProgress() override { StepProgressBy(1); }
  void StepProgressBy(std::int64_t steps) override {
    if (steps <= 0) return;
    Meter.StepBy(steps);
    Publish();
    Witness();
  }
  void SetProgressPosition(std::int64_t position) override {
    Meter.SetPosition(position);
    Publish();
    Witness();
  }

  bool ReplaceInBatch = false;

 private:
  void Publish() {
    const std::lock_guard lock(Controller.Guard);
    // A stop asked for before the run had begun its walk, which forgets earlier requests.
    if (Controller.StopRequested) Run.RequestStop();
    Meter.ShowOn(Controller.Shown);
  }
  void Witness() const {
    if (Controller.StepWitness) Controller.StepWitness(Job, Meter.Position());
  }

  TRunController& Controller;
  TConversionRun& Run;
  std::size_t Job;
  TRunProgressMeter Meter;
};

TRunController::TRunController(TAskOverwrite askOverwrite, QObject* parent)
    : QObject(parent), AskOverwrite(std::move(askOverwrite)) {}

TRunController::~TRunController() {
  RequestStop();
  if (RunThread != nullptr) RunThread->wait();
}

bool TRunController::OnRunThread() {
  return IsRunThread;
}

bool TRunController::Start(TRunRequest request) {
  if (Running()) return false;
  Batch = request.BatchFolder.has_value();
  {
    const std::lock_guard lock(Guard);
    StopRequested = false;
    Answer.reset();
    Shown = Batch ? TRunProgress{.Visible = true, .MaxValue = TRunProgressMeter::BatchScale}
                  : TRunProgress{};
  }
  RunThread.reset(QThread::create([this, request = std::move(request)] {
    IsRunThread = true;
    RunJobs(request);
  }));
  RunThread->setObjectName(QStringLiteral("ConversionRun"));
  RunThread->start();
  return true;
}

void TRunController::RequestStop() {
  const std::lock_guard lock(Guard);
  StopRequested = true;
  if (ActiveRun != nullptr) ActiveRun->RequestStop();
  AnswerArrived.notify_all();
}

TRunProgress TRunController::Progress() const {
  const std::lock_guard lock(Guard);
  return Shown;
}

void TRunController::RunJobs(const TRunRequest& request) {
  std::vector<TRunOutcome> outcomes;
  std::string failure;
  try {
    // A batch writes only inside its folder, as the command line's does: no symbolic link is
    // followed below it, and a link or a pipe at a target's name is refused.
    TTargetRules rules;
    if (request.BatchFolder) rules.BatchFolder = *request.BatchFolder;
    const std::shared_ptr<TFileSystem> files = NewSystemFileSystem(rules);
    TConversionRun run(request.Settings, request.BatchFolder ? files.get() : nullptr);
    for (std::size_t job = 0; job < request.Jobs.size(); ++job) {
      {
        const std::lock_guard lock(Guard);
        if (StopRequested && job > 0) break;
      }
      outcomes.push_back(RunJob(request, job, run));
      QMetaObject::invokeMethod(
          this, [this, job, outcome = outcomes.back()] { emit JobEnded(job, outcome); },
          Qt::QueuedConnection);
      if (outcomes.back().Kind == TRunOutcomeKind::Stopped) break;
    }
  } catch (const std::exception& fault) {
    failure = FailureText(fault);
  }
  EndRun(std::move(outcomes), std::move(failure));
}

TRunOutcome TRunController::RunJob(const TRunRequest& request, std::size_t job,
                                   TConversionRun& run) {
  const TRunJob& file = request.Jobs[job];
  std::int64_t totalBytes = 0;
  std::int64_t doneBytes = 0;
  for (std::size_t i = 0; i < request.Jobs.size(); ++i) {
    totalBytes += request.Jobs[i].Bytes;
    if (i < job) doneBytes += request.Jobs[i].Bytes;
  }
  const double total = static_cast<double>(std::max<std::int64_t>(totalBytes, 1));
  const TRunProgressMeter meter = Batch ? TRunProgressMeter(static_cast<double>(doneBytes) / total,
                                                            static_cast<double>(file.Bytes) / total)
                                        : TRunProgressMeter();
  THost host(*this, run, job, meter);
  host.ReplaceInBatch = request.ReplaceExisting;
  // Made only for a file converted into it; a step refused leaves the run to report the target's
  // folder.
  if (request.BatchFolder && !file.Subfolder.empty())
    MakeBatchSubfolder(*request.BatchFolder, file.Subfolder);
  {
    const std::lock_guard lock(Guard);
    ActiveRun = &run;
  }
  TRunOutcome outcome;
  try {
    outcome = run.Run(file.Source, file.Target, file.LayoutIndex, host);
  } catch (const TIoError& failure) {
    // Opening a file failed before the walk: told like a failure inside it, file and cause.
    outcome = run.FailedOutcome(failure);
    outcome.LayoutIndex = file.LayoutIndex;
  }
  const std::lock_guard lock(Guard);
  ActiveRun = nullptr;
  // Station lines are not stepped: a finished walk fills the row here, never before.
  if (!Batch && outcome.Kind == TRunOutcomeKind::Converted) Shown.Position = Shown.MaxValue;
  return outcome;
}

void TRunController::EndRun(std::vector<TRunOutcome> outcomes, std::string failure) {
  QMetaObject::invokeMethod(
      this,
      [this, outcomes = std::move(outcomes), failure = std::move(failure)] {
        // The thread has nothing left to do but end.
        RunThread->wait();
        RunThread.reset();
        Batch = false;
        emit Finished(outcomes, failure);
      },
      Qt::QueuedConnection);
}

bool TRunController::AskAndWait(const std::string& targetPath) {
  std::unique_lock lock(Guard);
  if (StopRequested) return false;
  const std::uint64_t number = ++QuestionNumber;
  Answer.reset();
  QMetaObject::invokeMethod(
      this,
      [this, number, targetPath] {
        {
          const std::lock_guard asked(Guard);
          if (number != QuestionNumber || StopRequested) return;
        }
        const bool replace = AskOverwrite(targetPath);
        const std::lock_guard answered(Guard);
        if (number == QuestionNumber && !Answer) Answer = replace;
        AnswerArrived.notify_all();
      },
      Qt::QueuedConnection);
  AnswerArrived.wait(lock, [this] { return Answer.has_value() || StopRequested; });
  return !StopRequested && Answer.value_or(false);
}

}  // namespace sondrix
