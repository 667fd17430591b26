#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DateTimeText.h"
#include "MessageCatalog.h"
#include "MessageKind.h"
#include "sondrix/ConversionRun.h"

namespace sondrix {

// How a run's outcome is told to the user, the same in the window and on the terminal.

enum class TCue { None, Attention, Success };

// The texts of a layout's reports, in English; `Translated` gives them in the user's language.
// Layout 31 writes no log lines.
struct TLayoutReportTexts {
  std::string_view UnknownFormat;
  std::string_view WrongFormatBeforeLine;  // followed by the line number and "."
  std::string_view Success;
  std::string_view Stopped;
  bool WritesLogLines;
};

// Raises std::invalid_argument for an index that names no layout.
const TLayoutReportTexts& LayoutReportTexts(int layoutIndex);

// An I/O failure's text ("File not found", "I/O error 112") in `language`.
std::string IoErrorTextIn(TLanguage language, std::string_view english);

inline constexpr std::string_view SpecifyFilenamesText = "Specify source and target filenames.";
inline constexpr std::string_view OverwriteQuestionText =
    "Target file already exists.\r\nData, contained in this file, will be lost.\r\nDo you wish "
    "to continue?";

// The question before an existing target is replaced: the cue sounds, then the box asks.
struct TQuestion {
  TCue Cue;
  TMessageKind Kind;
  std::string_view Text;
};
inline constexpr TQuestion OverwriteQuestion{TCue::Attention, TMessageKind::Confirmation,
                                             OverwriteQuestionText};

// What telling an outcome takes, in the order a host does it.
enum class TReportStep { HideProgress, Cue, LogLine, Box };

struct TRunReport {
  std::vector<TReportStep> Steps{};  // empty when there is nothing to tell (a declined question)
  TCue Cue = TCue::None;
  TMessageKind BoxKind = TMessageKind::Information;
  std::string BoxText{};  // UTF-8, "\r" and "\r\n" line breaks
  std::string LogText{};  // the log line after its date and time
};

// Which runs write a log line: those of layouts that do (the command line), or every run (the
// window, whose log pane tells every layout's runs).
enum class TLogLines { AsTheLayout, Always };

// The box in `language`; the log line always in English, which scripts read. The box of every
// failure ends with what it left at the target (TargetLeftText), on a line of its own.
TRunReport RunReportOf(const TRunOutcome& outcome, TLogLines logLines = TLogLines::AsTheLayout,
                       TLanguage language = TLanguage::English);

// What a run left at `targetPath`, as one sentence: "out.nc was not changed.", "No file is left
// at out.nc.", "The stations before line 57 were kept in a complete file at out.txt."; empty
// for the whole conversion. `line`: the wrong line, for a partial file.
std::string TargetLeftText(TTargetLeft left, std::string_view targetPath, std::int64_t line = 0,
                           TLanguage language = TLanguage::English);

// A log line: the moment as LogDateTimeText writes it, then the text.
std::string LogLineAt(const TMomentText& moment, std::string_view logText);

// What a host does for each step of a report.
class TReportPresenter {
 public:
  virtual ~TReportPresenter() = default;
  virtual void HideProgress() = 0;
  virtual void PlayCue(TCue cue) = 0;
  virtual void AppendLogLine(std::string_view line) = 0;
  virtual void ShowBox(std::string_view text, TMessageKind kind) = 0;
};

// Takes the report's steps in order; the clock is read when the log line is due.
void PresentRunReport(const TRunReport& report, const TMomentClock& clock,
                      TReportPresenter& presenter);

}  // namespace sondrix
