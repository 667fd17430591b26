#include "TerminalHost.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "CommandLine.h"
#include "ConsoleTerminal.h"
#include "ErrorReportText.h"
#include "Interrupt.h"
#include "LogFile.h"
#include "Messages.h"
#include "ShownText.h"

namespace sondrix::cli {

namespace {

// "1,203 fields with blanks after their digits, read as zeros"; Russian groups digits by blanks.
std::string FieldNoticesText(std::int64_t count) {
  std::string digits = std::to_string(count);
  const char separator = MessageLanguage() == TLanguage::Russian ? ' ' : ',';
  for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), 1, separator);
  return Tr(count == 1 ? "{1} field with blanks after its digits, read as zeros"
                       : "{1} fields with blanks after their digits, read as zeros",
            {digits});
}

// Every line break of a box text ("\r\n", "\r", "\n") becomes one blank, any other control
// character an escape.
std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      line += ' ';
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
    }
  }
  return ShownText(line);
}

// The outcome with its paths as messages show them, so that a line break in a name is shown as
// "\n" and not joined to a blank.
TRunOutcome WithShownPaths(TRunOutcome outcome) {
  outcome.SourcePath = ShownText(outcome.SourcePath);
  outcome.TargetPath = ShownText(outcome.TargetPath);
  return outcome;
}

bool FolderExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A code such as "I/O error 112" names neither the file nor the cause; this sentence does: which
// of the two files failed (the source when it cannot be read, else the target) and why.
std::string IoFailureCause(int code, const std::string& source, const std::string& target) {
  const bool sourceAtFault =
      code != io_code::SharingViolation && ::access(source.c_str(), R_OK) != 0;
  std::string cause;
  switch (code) {
    case io_code::FileNotFound:
      cause = Tr("it does not exist");
      break;
    case io_code::PathNotFound:
      cause =
          Tr(FolderExists(FolderOf(sourceAtFault ? source : target)) ? "the name is not valid"
                                                                     : "its folder does not exist");
      break;
    case io_code::TooManyOpenFiles:
      cause = Tr("too many files are open");
      break;
    case io_code::AccessDenied:
      if (!sourceAtFault && FolderExists(target)) {
        cause = Tr("it is a folder");
      } else if (!sourceAtFault && FolderExists(FolderOf(target)) &&
                 ::access(FolderOf(target).c_str(), W_OK) != 0) {
        cause = Tr(errno == EROFS ? "its folder is on a read-only file system"
                                  : "its folder is read-only");
      } else {
        cause = Tr("access is denied");
      }
      break;
    case io_code::SharingViolation:
      cause = Tr("it is the source");
      break;
    case io_code::LockViolation:
      cause = Tr("it is being written by another conversion");
      break;
    case io_code::DiskFull:
      cause = Tr("the disk is full");
      break;
    case io_code::WriteFault:
      cause = Tr("the NetCDF library failed to write it");
      break;
    default:
      cause = SystemErrnoOf(code) != 0 ? std::strerror(SystemErrnoOf(code))
                                       : Tr("input/output error {1}", {std::to_string(code)});
      break;
  }
  return sourceAtFault ? Tr("The source {1} cannot be read: {2}.", {ShownText(source), cause})
                       : Tr("The target {1} cannot be written: {2}.", {ShownText(target), cause});
}

std::string Answer(std::string reply) {
  constexpr std::string_view Blanks = " \t\r";
  reply.erase(0, std::min(reply.size(), reply.find_first_not_of(Blanks)));
  reply.erase(reply.find_last_not_of(Blanks) + 1);
  std::transform(reply.begin(), reply.end(), reply.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return reply;
}

// Cuts at most maxBytes, never inside a UTF-8 sequence.
void Truncate(std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return;
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U)
    --end;
  text.resize(end);
}

}  // namespace

TTerminalHost::TTerminalHost(TTerminalSettings settings, std::ostream& messages)
    : Settings(settings), Messages(messages) {}

void TTerminalHost::BeginFile(std::string_view sourcePath, std::string_view targetPath) {
  Source = sourcePath;
  Target = targetPath;
  LogLineFailed = false;
  MaxValue = 0;
  Rows = 0;
  NextRedraw = Never;
}

void TTerminalHost::ReportFailure(std::string_view failureText, std::optional<TTargetLeft> left) {
  std::string text = ErrorReportText(IoErrorTextIn(MessageLanguage(), failureText));
  if (left) text += " " + TargetLeftText(*left, Target, 0, MessageLanguage());
  PrintMessage(text);
}

void TTerminalHost::ReportIoFailure(const TIoError& failure, const std::string& source,
                                    const std::string& target, TTargetLeft left) {
  std::string text = ErrorReportText(failure.Code == io_code::TargetRefused
                                         ? Tr(failure.Reason)
                                         : IoErrorTextIn(MessageLanguage(), failure.what()));
  // "SOURCE: File not found." says it all, as a refusal's own text does.
  if (failure.Code != io_code::TargetRefused &&
      (failure.Code != io_code::FileNotFound || ::access(source.c_str(), F_OK) == 0)) {
    text += " " + IoFailureCause(failure.Code, source, target);
  }
  // A refused target (a planted link, a pipe in a batch) is left as it stands.
  if (failure.Code == io_code::TargetRefused) left = TTargetLeft::Unchanged;
  PrintMessage(text + " " + TargetLeftText(left, target, 0, MessageLanguage()));
}

void TTerminalHost::Present(const TRunOutcome& outcome) {
  TRunReport report =
      RunReportOf(WithShownPaths(outcome), TLogLines::AsTheLayout, MessageLanguage());
  if (outcome.Kind == TRunOutcomeKind::Converted && outcome.Written.FieldNotices > 0) {
    report.BoxText += " (" + FieldNoticesText(outcome.Written.FieldNotices) + ")";
  }
  // The message only: the log line keeps its form.
  if (outcome.Kind == TRunOutcomeKind::IoFailure) {
    // The cause before the line of what is left at the target, which ends the box.
    const std::size_t left = report.BoxText.rfind('\r');
    report.BoxText.insert(
        left == std::string::npos ? report.BoxText.size() : left,
        " " + IoFailureCause(outcome.IoCode, outcome.SourcePath, outcome.TargetPath));
  }
  PresentRunReport(report, Settings.Clock, *this);
}

bool TTerminalHost::Replay(const std::vector<TDeferredLine>& lines) {
  LogLineFailed = false;
  for (const TDeferredLine& line : lines) {
    if (line.IsLogLine) {
      AppendLogLine(line.Text);
    } else {
      ClearProgress();
      Messages.clear();
      Messages << line.Text << std::flush;
    }
  }
  return LogLineFailed;
}

void TTerminalHost::ShowBatchProgress(const std::string& text) {
  if (text.empty()) {
    ClearProgress();
    return;
  }
  std::string line = std::string(ProgramName) + ": " + text;
  Truncate(line, TerminalColumns() - 1);
  const std::size_t width = line.size();
  if (width < DrawnWidth) line.append(DrawnWidth - width, ' ');
  Messages.clear();
  Messages << ('\r' + line) << std::flush;
  DrawnWidth = width;
}

void TTerminalHost::PrintBatchLine(std::string_view text) {
  ClearProgress();
  Messages.clear();
  Messages << (std::string(ProgramName) + ": " + OneLine(text) + "\n") << std::flush;
}

bool TTerminalHost::ConfirmOverwrite(const std::string& targetPath) {
  if (Settings.AssumeYes) return true;
  if (Settings.AskOnTerminal && Settings.Deferred == nullptr) {
    // Standard error may be a log file: the question goes where the user reads and answers.
    TConsoleTerminal terminal;
    if (terminal.IsOpen()) return Ask(OverwriteQuestion.Text, terminal);
  }
  PrintMessage(Tr("Target file already exists: {1}. Not overwritten; use -y to overwrite.",
                  {ShownText(targetPath)}));
  return false;
}

void TTerminalHost::ShowBox(std::string_view text, TMessageKind kind) {
  if (kind != TMessageKind::Information || !Settings.Quiet) PrintMessage(text);
}

void TTerminalHost::HideProgress() {
  SetProgressPosition(0);
  SetProgressVisible(false);
}

bool TTerminalHost::Ask(std::string_view question, TConsoleTerminal& terminal) {
  ClearProgress();
  // The file about to be lost is the target, so the question names it.
  const std::string prompt = std::string(ProgramName) + ": " + ShownText(Target) + ": " +
                             OneLine(Tr(question)) + " [Y/n] ";
  for (;;) {
    if (InterruptSignal() != 0 || !terminal.Write(prompt)) return false;
    std::optional<std::string> reply = terminal.ReadLine();
    if (!reply) {
      terminal.Write("\n");  // the prompt's line stays open at end of input or a signal
      return false;
    }
    const std::string answer = Answer(std::move(*reply));
    // Enter answers Yes, as the default button of the window's box does.
    if (answer.empty() || answer == "y" || answer == "yes" || answer == "д" || answer == "да")
      return true;
    if (answer == "n" || answer == "no" || answer == "н" || answer == "нет") return false;
  }
}

void TTerminalHost::PrintLine(std::string_view subject, std::string_view text) {
  if (Settings.Deferred != nullptr) {
    Settings.Deferred->push_back({false, std::string(ProgramName) + ": " + ShownText(subject) +
                                             ": " + OneLine(text) + "\n"});
    return;
  }
  ClearProgress();
  // A signal may have cut an earlier write short; that must not silence this message.
  Messages.clear();
  // One write per message keeps lines whole when several converters share a terminal.
  Messages << (std::string(ProgramName) + ": " + ShownText(subject) + ": " + OneLine(text) + "\n")
           << std::flush;
}

void TTerminalHost::AppendLogLine(std::string_view line) {
  if (Settings.Log == nullptr) return;
  if (Settings.Deferred != nullptr) {
    Settings.Deferred->push_back({true, std::string(line)});
    return;
  }
  // The conversion itself is done by now: its own report still deserves to be shown.
  try {
    Settings.Log->AppendLine(line);
  } catch (const std::exception& failure) {
    LogLineFailed = true;
    PrintLine(Settings.Log->Path(), ErrorReportText(FailureText(failure)));
  }
}

bool TTerminalHost::WantsLineCount() const {
  // Only the progress line uses the count; a batch's own line counts files and bytes.
  return Settings.ShowProgress && Settings.Deferred == nullptr;
}

void TTerminalHost::SetProgressMaxValue(std::int64_t maxValue) {
  MaxValue = std::max<std::int64_t>(maxValue, 0);
  // The last call before the walk: a signal that came before the run began still stops it.
  RenewStopRequest();
}

void TTerminalHost::SetProgressVisible(bool visible) {
  if (visible && Settings.ShowProgress && Settings.Deferred == nullptr &&
      MaxValue >= ProgressLineCount) {
    Rows = 0;
    DrawProgress();
  } else {
    NextRedraw = Never;
    ClearProgress();
  }
}

void TTerminalHost::SetProgressPosition(std::int64_t position) {
  // The indicator steps by 10 per row; the line is redrawn at the next step, not here, since
  // the run moves it only while finishing.
  Rows = std::max<std::int64_t>(position, 0) / 10;
}

void TTerminalHost::DrawProgress() {
  // Rows, not the indicator's position: the window's indicator is full after a tenth of them.
  const std::int64_t percent = std::min<std::int64_t>(100, Rows * 100 / MaxValue);
  std::string line = std::string(ProgramName) + ": " + ShownText(Source) + ": " +
                     Tr("{1}% ({2} rows)", {std::to_string(percent), std::to_string(Rows)});
  // A line that wraps could not be redrawn in place.
  Truncate(line, TerminalColumns() - 1);
  const std::size_t width = line.size();
  if (width < DrawnWidth) line.append(DrawnWidth - width, ' ');
  Messages << ('\r' + line) << std::flush;
  DrawnWidth = width;
  NextRedraw = Rows + std::max<std::int64_t>(1, MaxValue / 100);
}

void TTerminalHost::ClearProgress() {
  if (DrawnWidth == 0) return;
  // The terminal echoes Ctrl-C as "^C" just after the line.
  const std::size_t echoWidth = InterruptSignal() != 0 ? 2 : 0;
  const std::size_t width = std::min(DrawnWidth + echoWidth, TerminalColumns() - 1);
  Messages.clear();
  Messages << ('\r' + std::string(std::max(width, DrawnWidth), ' ') + '\r') << std::flush;
  DrawnWidth = 0;
}

}  // namespace sondrix::cli
