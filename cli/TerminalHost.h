#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "DateTimeText.h"
#include "RunReport.h"
#include "UserLocale.h"
#include "sondrix/ConversionHost.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/IoError.h"

namespace sondrix::cli {

class TConsoleTerminal;
class TLogFile;

// A line a host held back for the batch to print in the order of its files.
struct TDeferredLine {
  bool IsLogLine = false;  // for the log file; else a whole message for standard error
  std::string Text;
};

struct TTerminalSettings {
  bool AssumeYes = false;      // -y: every overwrite question is answered Yes
  bool Quiet = false;          // no success messages
  bool AskOnTerminal = false;  // standard input is a terminal: ask the question on /dev/tty
  bool ShowProgress = false;   // standard error is a terminal: a progress line is welcome
  TLogFile* Log = nullptr;     // where log lines go; dropped when null
  TMomentClock Clock = CurrentMomentText;  // the time of log lines
  // When given, messages and log lines are kept here in their order instead of being written,
  // for a file converted beside others (see Replay); no progress line, no question.
  std::vector<TDeferredLine>* Deferred = nullptr;
  // Called when a file's walk is over, before its target is closed (TConversionHost::WalkEnded).
  std::function<void()> WalkEnded{};
};

// Hosts a conversion run on a terminal: the overwrite question is asked on the terminal itself or
// answered from the settings; an outcome's box becomes a one-line message on standard error, its
// log line goes to the log file, and its cue is silent.
class TTerminalHost final : public TConversionHost, private TReportPresenter {
 public:
  // Sources of at least this many lines get a progress line.
  static constexpr std::int64_t ProgressLineCount = 100000;

  TTerminalHost(TTerminalSettings settings, std::ostream& messages);

  // Starts the reports of one file; messages name its source.
  void BeginFile(std::string_view sourcePath, std::string_view targetPath);

  // A failure that left the run: shown as the default error report does.
  void ReportFailure(std::string_view failureText, std::optional<TTargetLeft> left = std::nullopt);
  // An I/O failure that left the run, with the file at fault, the cause in words and what is
  // left at the target.
  void ReportIoFailure(const TIoError& failure, const std::string& source,
                       const std::string& target, TTargetLeft left);

  // One line about the current file.
  void PrintMessage(std::string_view text) { PrintLine(Source, text); }

  // A log line of the current file could not be written.
  bool LogFailed() const { return LogLineFailed; }

  // Tells the outcome of the current file's run, through the report table.
  void Present(const TRunOutcome& outcome);

  // Writes what a deferring host kept, as it would have written it; true when a log line could
  // not be written (reported here, naming the log file).
  bool Replay(const std::vector<TDeferredLine>& lines);

  // The progress line of a whole batch, drawn in place as a file's is; empty clears it.
  void ShowBatchProgress(const std::string& text);
  // A line of the batch's own, not about one file.
  void PrintBatchLine(std::string_view text);

  bool ConfirmOverwrite(const std::string& targetPath) override;
  bool WantsLineCount() const override;
  void SetProgressMaxValue(std::int64_t maxValue) override;
  void SetProgressVisible(bool visible) override;
  void StepProgress() override {
    if (++Rows >= NextRedraw) DrawProgress();
  }
  // As `steps` calls of StepProgress, drawn at the same rows: one call a row was a hundredth of
  // a NetCDF run.
  void StepProgressBy(std::int64_t steps) override {
    while (steps > 0 && Rows + steps >= NextRedraw) {
      steps -= NextRedraw - Rows;
      Rows = NextRedraw;
      DrawProgress();
    }
    Rows += steps;
  }
  void SetProgressPosition(std::int64_t position) override;
  void WalkEnded() override {
    if (Settings.WalkEnded) Settings.WalkEnded();
  }

 private:
  static constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::max();

  void HideProgress() override;
  void PlayCue(TCue) override {}
  void AppendLogLine(std::string_view line) override;
  void ShowBox(std::string_view text, TMessageKind kind) override;

  bool Ask(std::string_view question, TConsoleTerminal& terminal);
  void PrintLine(std::string_view subject, std::string_view text);
  void DrawProgress();
  void ClearProgress();

  TTerminalSettings Settings;
  std::ostream& Messages;
  std::string Source;
  std::string Target;
  bool LogLineFailed = false;

  std::int64_t MaxValue = 0;
  std::int64_t Rows = 0;  // rows written in this walk, one per step
  std::int64_t NextRedraw = Never;
  std::size_t DrawnWidth = 0;  // of the progress line on screen, 0 when none
};

}  // namespace sondrix::cli
