#include "OutcomePresenter.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QUrl>
#include <cstdio>
#include <optional>
#include <utility>

#include "AudioPlayer.h"
#include "LedIndicator.h"
#include "ProblemMessage.h"
#include "ShownText.h"
#include "UserLocale.h"
#include "WindowTexts.h"
#include "sondrix/IoError.h"
#include "sondrix/SourceChecker.h"

namespace sondrix {

namespace {

QByteArray ResourceBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

TAudioPlayer* CreatePlayer(QWidget& window, const char* name, const QString& wave) {
  auto* player = new TAudioPlayer(&window);
  player->setObjectName(QString::fromLatin1(name));
  player->SetWave(ResourceBytes(wave));
  return player;
}

}  // namespace

bool OpenWithDesktop(const QUrl& url) {
  return QDesktopServices::openUrl(url);
}

TOutcomePresenter::TOutcomePresenter(const TWindowEnvironment& environment, QWidget& window,
                                     QPlainTextEdit& log, TLedIndicator& leds,
                                     std::function<void()> beforeBox)
    : QObject(&window),
      Environment(environment),
      Window(window),
      Log(log),
      Leds(leds),
      BeforeBox(std::move(beforeBox)),
      AttentionPlayer(
          CreatePlayer(window, "AttentionPlayer", QStringLiteral(":/sounds/attention.wav"))),
      SuccessPlayer(CreatePlayer(window, "SuccessPlayer", QStringLiteral(":/sounds/success.wav"))) {
  setObjectName(QStringLiteral("OutcomePresenter"));
}

void TOutcomePresenter::PresentRun(const TRunOutcome& outcome, const std::string& decimalSeparator,
                                   const QString& attributes) {
  const bool converted = outcome.Kind == TRunOutcomeKind::Converted;
  TRunReport report = RunReportOf(outcome, TLogLines::Always);
  report.BoxText =
      TWindowTexts::OutcomeBoxText(outcome, ProblemOfWrongLine(outcome, decimalSeparator),
                                   converted ? attributes : QString())
          .toStdString();
  report.LogText = TWindowTexts::LogText(outcome, report.LogText).toStdString();
  if (converted) {
    ConvertedTarget = QFile::decodeName(QByteArray::fromStdString(outcome.TargetPath));
    AttributesAfterLogLine = attributes;
  }
  PresentRunReport(report, Environment.Clock, *this);
  ConvertedTarget.clear();
  AttributesAfterLogLine.clear();
}

void TOutcomePresenter::LogBatchFile(const TRunOutcome& outcome) {
  // The log pane tells every file, in the log's fixed form.
  const TRunReport report = RunReportOf(outcome, TLogLines::Always);
  if (report.LogText.empty()) return;
  AppendLogLine(
      LogLineAt(Environment.Clock(), TWindowTexts::LogText(outcome, report.LogText).toStdString()));
}

void TOutcomePresenter::LogAttributes(const QString& attributes) {
  AppendLogLine(LogLineAt(Environment.Clock(), (QStringLiteral("- ") + attributes).toStdString()));
}

void TOutcomePresenter::WriteStartLine() {
  Log.setPlainText(TWindowTexts::StartLine() +
                   QString::fromStdString(LogDateTimeText(Environment.Clock())));
}

// The checker walks the source with the same decoders and stops at the same line: its account
// says what is wrong there. Read again only after a wrong-format outcome, so a run costs nothing.
QString TOutcomePresenter::ProblemOfWrongLine(const TRunOutcome& outcome,
                                              const std::string& decimalSeparator) {
  if (outcome.Kind != TRunOutcomeKind::WrongFormat) return {};
  std::optional<TSourceProblem> first;
  try {
    TSourceChecker checker(decimalSeparator);
    checker.Check(outcome.SourcePath, outcome.LayoutIndex, [&first](const TSourceProblem& problem) {
      if (!first) first = problem;
    });
  } catch (const TIoError&) {
    return {};
  }
  if (!first || first->Line != outcome.Line) return {};
  return QString::fromStdString(ProblemMessage(*first, WindowLanguage()));
}

TMessageAnswer TOutcomePresenter::ShowMessageBox(std::string_view text, TMessageKind kind,
                                                 TMessageButtons buttons) {
  // Nobody is left to answer: a question counts as No, which leaves an existing target alone.
  if (!Answering)
    return buttons == TMessageButtons::YesNo ? TMessageAnswer::No : TMessageAnswer::Ok;
  // The pointer is on the box now: no button of the window stays lit behind it.
  if (BeforeBox) BeforeBox();
  return Environment.ShowMessageBox(&Window, text, kind, buttons);
}

void TOutcomePresenter::HideProgress() {
  Leds.SetPosition(0);
  Leds.setVisible(false);
}

void TOutcomePresenter::PlayCue(TCue cue) {
  if (cue == TCue::Attention) Play(*AttentionPlayer);
  if (cue == TCue::Success) Play(*SuccessPlayer);
}

// A cue that cannot sound (no output device, a refused format) is skipped: the outcome is still
// reported by its box, which matters more than the sound announcing it. The reason is written
// once, so a silent machine is explained without a line for every run.
void TOutcomePresenter::Play(TAudioPlayer& player) {
  if (player.Play() || CueFailureReported) return;
  CueFailureReported = true;
  std::fprintf(stderr, "sondrix: a sound cannot be played: %s\n",
               player.LastError().toLocal8Bit().constData());
  std::fflush(stderr);
}

void TOutcomePresenter::AppendLogLine(std::string_view line) {
  const std::string shown = ShownText(line);  // a line break in a name would forge a line
  Log.appendPlainText(QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())));
  // The run's own line has been written, and the box is still to come.
  if (!AttributesAfterLogLine.isEmpty()) LogAttributes(std::exchange(AttributesAfterLogLine, {}));
}

void TOutcomePresenter::ShowBox(std::string_view text, TMessageKind kind) {
  if (!ConvertedTarget.isEmpty() && kind == TMessageKind::Information) {
    ShowConvertedBox(text);
    return;
  }
  ShowMessageBox(text, kind, TMessageButtons::Ok);
}

void TOutcomePresenter::ShowConvertedBox(std::string_view text) {
  const QFileInfo target(ConvertedTarget);
  const TMessageAnswer answer =
      ShowMessageBox(text, TMessageKind::Information, TMessageButtons::OkOpen);
  if (answer != TMessageAnswer::OpenFolder && answer != TMessageAnswer::OpenTarget) return;
  const QString path =
      answer == TMessageAnswer::OpenFolder ? target.absolutePath() : target.absoluteFilePath();
  // A desktop without a file manager, or without a program for the file, says no.
  if (!Environment.OpenUrl(QUrl::fromLocalFile(path))) {
    ShowMessageBox(TWindowTexts::CannotOpen(path).toStdString(), TMessageKind::Warning,
                   TMessageButtons::Ok);
  }
}

}  // namespace sondrix
