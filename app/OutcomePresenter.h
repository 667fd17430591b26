#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <string_view>

#include "RunReport.h"
#include "WindowEnvironment.h"
#include "sondrix/ConversionRun.h"

class QPlainTextEdit;

namespace sondrix {

class TAudioPlayer;
class TLedIndicator;

// Tells the window's user how a run ended, through the report table the command line uses too:
// the cue, the log line, the box (the success box with its buttons to open the target), and the
// LEDs hidden. Every other box of the window goes through it as well, so that none is shown once
// nobody is left to answer.
class TOutcomePresenter : public QObject, public TReportPresenter {
  Q_OBJECT

 public:
  // `beforeBox`: what the window does before a box covers it (its lit buttons back to normal).
  TOutcomePresenter(const TWindowEnvironment& environment, QWidget& window, QPlainTextEdit& log,
                    TLedIndicator& leds, std::function<void()> beforeBox);

  // A run's outcome, whole: its box in the window's language, its log line in the log pane's.
  // `attributes`: what a NetCDF run says of the user's attributes file (AttributesUsed), in the
  // box and on a log line after the run's own once it converted; empty for the sheet.
  void PresentRun(const TRunOutcome& outcome, const std::string& decimalSeparator,
                  const QString& attributes = {});
  // A file of a batch: its log line only.
  void LogBatchFile(const TRunOutcome& outcome);
  // The log line of the user's attributes file that NetCDF targets were written with.
  void LogAttributes(const QString& attributes);
  // "Log: Started" and the time, the log pane's first line.
  void WriteStartLine();

  // A box over the window. After EndAnswering a question counts as No and no box is shown.
  TMessageAnswer ShowMessageBox(std::string_view text, TMessageKind kind, TMessageButtons buttons);
  void EndAnswering() { Answering = false; }
  bool Answers() const { return Answering; }

  void HideProgress() override;
  void PlayCue(TCue cue) override;
  void AppendLogLine(std::string_view line) override;
  void ShowBox(std::string_view text, TMessageKind kind) override;

 private:
  // A cue that cannot sound is skipped; its reason is written once.
  void Play(TAudioPlayer& player);
  // The success box of a run into `ConvertedTarget`, with its buttons to open the target's folder
  // or the target.
  void ShowConvertedBox(std::string_view text);
  // The source checker's account of the line a wrong-format run stopped at; empty otherwise.
  static QString ProblemOfWrongLine(const TRunOutcome& outcome,
                                    const std::string& decimalSeparator);

  const TWindowEnvironment& Environment;
  QWidget& Window;
  QPlainTextEdit& Log;
  TLedIndicator& Leds;
  std::function<void()> BeforeBox;
  TAudioPlayer* AttentionPlayer;
  TAudioPlayer* SuccessPlayer;
  // While a converted run's report is told: its target, which the success box offers to open.
  QString ConvertedTarget;
  // While a converted run's report is told: the line its log line is followed by.
  QString AttributesAfterLogLine;
  bool Answering = true;
  bool CueFailureReported = false;
};

}  // namespace sondrix
