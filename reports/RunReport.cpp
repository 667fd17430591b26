#include "RunReport.h"

#include <stdexcept>

#include "ErrorReportText.h"
#include "ProblemMessage.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix {

namespace {

struct TLayoutTextsEntry {
  std::string_view LayoutName;
  TLayoutReportTexts Texts;
};

constexpr TLayoutTextsEntry LayoutTexts[] = {
    {"511",
     {"Unknown file format", "Wrong file format.\rLine No ", "Conversion successfully completed",
      "Conversion stopped.", true}},
    {"31",
     {"Unknown file format", "Wrong file format.\rLine No ", "Conversion successfully completed",
      "Conversion stopped.", false}},
};

// Log lines show paths without the blanks and control characters around them.
std::string TrimmedPath(std::string_view path) {
  const auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!path.empty() && isSpace(path.front()))
    path.remove_prefix(1);
  while (!path.empty() && isSpace(path.back()))
    path.remove_suffix(1);
  return std::string(path);
}

using enum TReportStep;

// A walk that ended without finishing its target: the indicator goes first.
TRunReport Failed(const TRunOutcome& outcome, TMessageKind kind, std::string boxText,
                  std::string_view logEnd) {
  return {.Steps = {HideProgress, Cue, LogLine, Box},
          .Cue = TCue::Attention,
          .BoxKind = kind,
          .BoxText = std::move(boxText),
          .LogText = "- Conversion FROM " + TrimmedPath(outcome.SourcePath) + " TO " +
                     TrimmedPath(outcome.TargetPath) + std::string(logEnd)};
}

}  // namespace

const TLayoutReportTexts& LayoutReportTexts(int layoutIndex) {
  const std::string_view name = LayoutName(layoutIndex);
  for (const TLayoutTextsEntry& entry : LayoutTexts) {
    if (entry.LayoutName == name) return entry.Texts;
  }
  throw std::invalid_argument("No report texts for layout " + std::string(name));
}

std::string TargetLeftText(TTargetLeft left, std::string_view targetPath, std::int64_t line,
                           TLanguage language) {
  const std::string target = TrimmedPath(targetPath);
  switch (left) {
    case TTargetLeft::Nothing:
      return Formatted(language, "No file is left at {1}.", {target});
    case TTargetLeft::Unchanged:
      return Formatted(language, "{1} was not changed.", {target});
    case TTargetLeft::Partial:
      return Formatted(language,
                       "The stations before line {1} were kept in a complete file at {2}.",
                       {std::to_string(line), target});
    case TTargetLeft::InPlace:
      return Formatted(language,
                       "{1} is written where it stands: what went out before the end went to it.",
                       {target});
    case TTargetLeft::Emptied:
      return Formatted(language,
                       "{1} has other names and is written where it stands: it was emptied.",
                       {target});
    case TTargetLeft::Whole:
      break;
  }
  return {};
}

std::string IoErrorTextIn(TLanguage language, std::string_view english) {
  constexpr std::string_view Numbered = "I/O error ";
  if (english.starts_with(Numbered)) {
    return Formatted(language, "I/O error {1}", {english.substr(Numbered.size())});
  }
  return std::string(Translated(language, english));
}

TRunReport RunReportOf(const TRunOutcome& outcome, TLogLines logLines, TLanguage language) {
  const auto tr = [language](std::string_view english) {
    return std::string(Translated(language, english));
  };
  if (outcome.Kind == TRunOutcomeKind::PathsMissing) {
    return {.Steps = {Cue, Box},
            .Cue = TCue::Attention,
            .BoxKind = TMessageKind::Error,
            .BoxText = tr(SpecifyFilenamesText)};
  }
  const TLayoutReportTexts& texts = LayoutReportTexts(outcome.LayoutIndex);
  TRunReport report;
  switch (outcome.Kind) {
    case TRunOutcomeKind::Converted:
      // The full indicator stays while the box is open.
      report = {.Steps = {Cue, LogLine, Box, HideProgress},
                .Cue = TCue::Success,
                .BoxKind = TMessageKind::Information,
                .BoxText = tr(texts.Success),
                .LogText = "- Conversion FROM " + TrimmedPath(outcome.SourcePath) + " TO " +
                           TrimmedPath(outcome.TargetPath) + " Successfully completed"};
      break;
    case TRunOutcomeKind::UnknownFormat:
      // The indicator was never shown.
      report = {.Steps = {Cue, LogLine, Box},
                .Cue = TCue::Attention,
                .BoxKind = TMessageKind::Warning,
                .BoxText = tr(texts.UnknownFormat),
                .LogText = "- Unknown file format: " + TrimmedPath(outcome.SourcePath)};
      break;
    case TRunOutcomeKind::WrongFormat:
      report = {.Steps = {HideProgress, LogLine, Cue, Box},
                .Cue = TCue::Attention,
                .BoxKind = TMessageKind::Error,
                .BoxText = tr(texts.WrongFormatBeforeLine) + std::to_string(outcome.Line) + "." +
                           (outcome.ValueProblem
                                ? "\r" + ValueProblemMessage(*outcome.ValueProblem, language)
                            : outcome.FailureText.empty() ? ""
                                                          : "\r" + outcome.FailureText),
                .LogText = ": Wrong file format. File: " + TrimmedPath(outcome.SourcePath) +
                           " Line No: " + std::to_string(outcome.Line) +
                           (outcome.FailureText.empty() ? "" : ": " + outcome.FailureText)};
      break;
    case TRunOutcomeKind::IoFailure: {
      const std::string text = ErrorReportText(outcome.FailureText);
      report =
          Failed(outcome, TMessageKind::Error,
                 ErrorReportText(IoErrorTextIn(language, outcome.FailureText)), " failed: " + text);
      break;
    }
    case TRunOutcomeKind::OutOfMemory: {
      const std::string text = ErrorReportText("Out of memory");
      report = Failed(outcome, TMessageKind::Error, ErrorReportText(tr("Out of memory")),
                      " failed: " + text);
      break;
    }
    case TRunOutcomeKind::InternalError: {
      // Not the source's fault: the line only tells where the program was.
      const std::string line = std::to_string(outcome.Line);
      const std::string text = ErrorReportText(Formatted(
          TLanguage::English, "The program failed at line {1}: {2}", {line, outcome.FailureText}));
      report = Failed(outcome, TMessageKind::Error,
                      ErrorReportText(Formatted(language, "The program failed at line {1}: {2}",
                                                {line, outcome.FailureText})),
                      " failed: " + text);
      break;
    }
    case TRunOutcomeKind::Stopped:
      report = Failed(outcome, TMessageKind::Warning, tr(texts.Stopped), " Stopped");
      break;
    case TRunOutcomeKind::Declined:
    case TRunOutcomeKind::PathsMissing:
      break;
  }
  switch (outcome.Kind) {
    case TRunOutcomeKind::UnknownFormat:
    case TRunOutcomeKind::WrongFormat:
    case TRunOutcomeKind::IoFailure:
    case TRunOutcomeKind::OutOfMemory:
    case TRunOutcomeKind::InternalError:
      // A sentence follows: the box's own text ends as one first.
      if (!report.BoxText.empty() && report.BoxText.back() != '.') report.BoxText += '.';
      report.BoxText +=
          "\r" + TargetLeftText(outcome.Left, outcome.TargetPath, outcome.Line, language);
      break;
    default:
      // A stop is told with the signal that made it; a declined run was told by its question.
      break;
  }
  if (!texts.WritesLogLines && logLines == TLogLines::AsTheLayout) {
    std::erase(report.Steps, LogLine);
  }
  return report;
}

std::string LogLineAt(const TMomentText& moment, std::string_view logText) {
  return LogDateTimeText(moment) + std::string(logText);
}

void PresentRunReport(const TRunReport& report, const TMomentClock& clock,
                      TReportPresenter& presenter) {
  for (const TReportStep step : report.Steps) {
    switch (step) {
      case HideProgress:
        presenter.HideProgress();
        break;
      case Cue:
        presenter.PlayCue(report.Cue);
        break;
      case LogLine:
        presenter.AppendLogLine(LogLineAt(clock(), report.LogText));
        break;
      case Box:
        presenter.ShowBox(report.BoxText, report.BoxKind);
        break;
    }
  }
}

}  // namespace sondrix
