#include "ConversionRun.h"

#include <optional>
#include <utility>

#include "ErrorReportText.h"
#include "IoError.h"
#include "OutputCatalog.h"
#include "SourceText.h"
#include "WorkerThread.h"

namespace sondrix {

namespace {

// The texts a run reports in, one set per layout.
struct TLayoutReportTexts {
  std::string_view UnknownFormat;
  std::string_view WrongFormatBeforeLine;  // followed by the line number and "."
  std::string_view Success;
  std::string_view Stopped;
  bool WritesLogLines;
};

constexpr TLayoutReportTexts Layout511Texts{"Unknown file format", "Wrong file format.\rLine No ",
                                            "Conversion successfully completed",
                                            "Conversion stopped.", true};
constexpr TLayoutReportTexts Layout31Texts{
    "Неизвестный формат файла.", "Неверный формат файла.\rСтрока ", "Преобразование завершено.",
    "Преобразование остановлено.", false};

const TLayoutReportTexts& ReportTextsOf(int layoutIndex) {
  return layoutIndex == Layout31Index ? Layout31Texts : Layout511Texts;
}

// Log lines show paths without the blanks and control characters around them.
std::string TrimmedPath(std::string_view path) {
  const auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!path.empty() && isSpace(path.front()))
    path.remove_prefix(1);
  while (!path.empty() && isSpace(path.back()))
    path.remove_suffix(1);
  return std::string(path);
}

}  // namespace

TConversionRun::TConversionRun(TRunSettings settings, TFileSystem* files,
                               const TLayoutCatalog& layouts)
    : Settings(std::move(settings)),
      Files(files != nullptr ? *files : OwnFiles),
      Layouts(layouts) {}

TRunOutcome TConversionRun::Run(const std::string& sourcePath, const std::string& targetPath,
                                int layoutIndex, TConversionHost& host) {
  // Before any question or file: a caller's mistake must not cost the user a target.
  const TLayoutEntry& layout = Layouts.At(layoutIndex);
  const TLayoutReportTexts& texts = ReportTextsOf(layoutIndex);
  StopRequested.store(false, std::memory_order_relaxed);

  if (sourcePath.empty() || targetPath.empty()) {
    host.PlayAttentionCue();
    host.ShowMessageBox(SpecifyFilenamesText, TMessageKind::Error, TMessageButtons::Ok);
    return {.Kind = TRunOutcomeKind::PathsMissing};
  }
  if (Files.FileExists(targetPath)) {
    host.PlayAttentionCue();
    if (host.ShowMessageBox(OverwriteQuestionText, TMessageKind::Confirmation,
                            TMessageButtons::YesNo) != TMessageAnswer::Yes) {
      return {.Kind = TRunOutcomeKind::Declined};
    }
  }

  // The writer writes on a thread of its own while the source is read on this one.
  TOneCallAtATime oneCallAtATime(Files);
  TFileSystem& files = Files.AllowsConcurrentCalls() ? Files : oneCallAtATime;
  // Both close themselves if anything below fails before a report closes them.
  TSourceText source(files);
  source.Open(sourcePath);
  const std::unique_ptr<TOutputFormat> output =
      NewOutput(Settings, files, layout, sourcePath, targetPath);
  TOutputFormat& writer = *output;
  writer.Open(targetPath);

  const std::int64_t lineCount = source.CountRemainingLines();
  source.Rewind();
  const std::string firstLine(source.ReadLineStart(StationLayoutColumns));
  host.SetProgressMaxValue(lineCount);
  source.SetLineNumber(0);

  const auto logLine = [&](std::string_view rest) {
    if (!texts.WritesLogLines) return;
    host.AppendLogLine(LogDateTimeText(Settings.Now()) + std::string(rest));
  };
  const std::string fromTo =
      "- Conversion FROM " + TrimmedPath(sourcePath) + " TO " + TrimmedPath(targetPath);
  const auto hideProgress = [&] {
    host.SetProgressPosition(0);
    host.SetProgressVisible(false);
  };

  if (!layout.Layout->IsStationRecord(firstLine)) {
    source.Close();
    writer.Close();
    host.PlayAttentionCue();
    logLine("- Unknown file format: " + TrimmedPath(sourcePath));
    host.ShowMessageBox(texts.UnknownFormat, TMessageKind::Warning, TMessageButtons::Ok);
    return {.Kind = TRunOutcomeKind::UnknownFormat};
  }

  writer.Begin(*layout.Layout, layout.Layout->DecodeCruise(firstLine));
  host.SetProgressVisible(true);
  source.Rewind();

  const TWalkPlan plan = Settings.WalkPlan.value_or(TWalkPlan{.Processors = AvailableProcessors()});
  const TStationWalk walk(*layout.Layout, Settings.DecimalSeparator, plan);
  TWalkEnd end = TWalkEnd::Completed;
  std::optional<TIoError> ioFailure;
  // A value the output cannot store: reported at its line, and the target goes.
  std::optional<std::string> valueFailure;
  bool wrongFormat = false;
  try {
    end = walk.Run(source, writer, host, StopRequested).End;
    wrongFormat = end == TWalkEnd::WrongFormat;
    if (wrongFormat) end = TWalkEnd::Completed;
  } catch (const TIoError& failure) {
    // A disk that fills up is not a fault of the source.
    ioFailure = failure;
  } catch (const TNetCdfValueError& failure) {
    valueFailure = failure.what();
    wrongFormat = true;
  } catch (...) {
    // Whatever else went wrong inside the walk is reported the same way, at the line it happened.
    wrongFormat = true;
  }

  const std::int64_t lineNumber = source.LineNumber();
  if (valueFailure) {
    source.Close();
    writer.Discard();
  } else if (!ioFailure && end == TWalkEnd::Completed) {
    source.Close();
    // The last block goes out here, after a wrong line too; a full disk now is as much an I/O
    // failure as in the walk, and it outranks the wrong line: not even the rows before it are
    // there.
    try {
      writer.Close();
    } catch (const TIoError& failure) {
      ioFailure = failure;
    }
  }

  if (ioFailure || end == TWalkEnd::Stopped) {
    // What was written is not the conversion of the source and must not pass for it.
    source.Close();
    try {
      writer.Discard();
    } catch (const TIoError&) {  // NOLINT(bugprone-empty-catch): the failure below is the news
    }
    hideProgress();
    host.PlayAttentionCue();
    if (ioFailure) {
      const std::string text = ErrorReportText(ioFailure->what());
      logLine(fromTo + " failed: " + text);
      host.ShowMessageBox(text, TMessageKind::Error, TMessageButtons::Ok);
      return {.Kind = TRunOutcomeKind::IoFailure,
              .FailureText = ioFailure->what(),
              .IoCode = ioFailure->Code};
    }
    logLine(fromTo + " Stopped");
    host.ShowMessageBox(texts.Stopped, TMessageKind::Warning, TMessageButtons::Ok);
    return {.Kind = TRunOutcomeKind::Stopped};
  }

  if (wrongFormat) {
    hideProgress();
    const std::string valueText = valueFailure ? "\r" + *valueFailure : "";
    logLine(": Wrong file format. File: " + TrimmedPath(sourcePath) +
            " Line No: " + std::to_string(lineNumber) + (valueFailure ? ": " + *valueFailure : ""));
    host.PlayAttentionCue();
    host.ShowMessageBox(
        std::string(texts.WrongFormatBeforeLine) + std::to_string(lineNumber) + "." + valueText,
        TMessageKind::Error, TMessageButtons::Ok);
    return {.Kind = TRunOutcomeKind::WrongFormat,
            .Line = lineNumber,
            .FailureText = valueFailure.value_or("")};
  }

  host.PlaySuccessCue();
  logLine(fromTo + " Successfully completed");
  host.ShowMessageBox(texts.Success, TMessageKind::Information, TMessageButtons::Ok);
  hideProgress();
  return {.Kind = TRunOutcomeKind::Converted};
}

}  // namespace sondrix
