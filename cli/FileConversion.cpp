#include "FileConversion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <iostream>
#include <optional>

#include "ErrorReportText.h"
#include "Interrupt.h"
#include "LayoutCatalog.h"
#include "LogFile.h"
#include "TerminalHost.h"
#include "UserLocale.h"

namespace sondrix::cli {

namespace {

int LayoutIndexFor(std::optional<int> chosen, const std::string& sourcePath) {
  if (chosen) return *chosen;
  return DetectSourceLayoutIndex(sourcePath);
}

// Why the source cannot be converted before anything is opened; empty when it may be. The run
// reads its source twice (a count pass, then the walk), which only a regular file allows.
std::string SourceRefusal(const std::string& sourcePath) {
  if (sourcePath == "-") {
    return "The source must be a regular file; standard input cannot be read twice.";
  }
  struct stat info {};
  // A source that cannot be reached is the run's to report, with its own texts.
  if (stat(sourcePath.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
  const char* kind = S_ISDIR(info.st_mode)    ? "a folder"
                     : S_ISFIFO(info.st_mode) ? "a pipe"
                     : S_ISCHR(info.st_mode)  ? "a character device"
                     : S_ISBLK(info.st_mode)  ? "a block device"
                     : S_ISSOCK(info.st_mode) ? "a socket"
                                              : "a special file";
  return std::string("The source must be a regular file, not ") + kind + ".";
}

// What became of the target when a signal ended the program during its file, or before its run
// started.
std::string InterruptedText(int signal, const std::string& targetPath, bool started,
                            std::optional<TRunOutcomeKind> outcome) {
  const std::string text = "interrupted by " + InterruptSignalName(signal);
  if (!started || outcome == TRunOutcomeKind::Declined) {
    return text + "; " + targetPath + " left as it was";
  }
  // The run's own report, or the failure that left it, said the rest.
  if (outcome != TRunOutcomeKind::Stopped) return text;
  struct stat info {};
  const bool removed = lstat(targetPath.c_str(), &info) != 0 && errno == ENOENT;
  return text + "; " + targetPath + (removed ? " removed" : " not converted");
}

}  // namespace

int ExitStatusOf(const TRunOutcome& outcome) {
  switch (outcome.Kind) {
    case TRunOutcomeKind::Converted:
      return exit_status::Converted;
    case TRunOutcomeKind::WrongFormat:
      return exit_status::WrongFormat;
    case TRunOutcomeKind::UnknownFormat:
      return exit_status::UnknownFormat;
    case TRunOutcomeKind::IoFailure:
    case TRunOutcomeKind::OutOfMemory:
      return exit_status::IoFailure;
    case TRunOutcomeKind::InternalError:
      return exit_status::InternalError;
    case TRunOutcomeKind::Stopped:
      return exit_status::InterruptedBase + InterruptSignal();
    case TRunOutcomeKind::Declined:
      return exit_status::NotConfirmed;
    case TRunOutcomeKind::PathsMissing:
      return exit_status::Usage;
  }
  return exit_status::IoFailure;
}

int ConvertFile(const TConversionJob& job, std::optional<int> layoutIndex, TConversionRun& run,
                TTerminalHost& host) {
  host.BeginFile(job.Source, job.Target);
  std::optional<TRunOutcomeKind> outcome;
  int status = exit_status::IoFailure;
  const bool started = InterruptSignal() == 0;
  if (started) {
    if (const std::string refusal = SourceRefusal(job.Source); !refusal.empty()) {
      host.PrintMessage(refusal);
      return exit_status::IoFailure;
    }
    try {
      const TRunOutcome ended =
          run.Run(job.Source, job.Target, LayoutIndexFor(layoutIndex, job.Source), host);
      host.Present(ended);
      outcome = ended.Kind;
      status = ExitStatusOf(ended);
    } catch (const std::exception& failure) {
      host.ReportFailure(failure.what());
    } catch (...) {
      host.ReportFailure("Unexpected failure");
    }
  }
  if (const int signal = InterruptSignal(); signal != 0) {
    host.PrintMessage(InterruptedText(signal, job.Target, started, outcome));
    return exit_status::InterruptedBase + signal;
  }
  // The conversion is done, but a log line it could not write is an I/O failure too.
  return host.LogFailed() ? std::max(status, exit_status::IoFailure) : status;
}

int ConvertAll(const TCliOptions& options) {
  AdoptUserLocale();
  TRunSettings settings;
  settings.DecimalSeparator = options.DecimalSeparator.value_or(UserDecimalSeparator());
  settings.Sync = options.Sync;
  settings.Output = options.Output;
  settings.Attributes = options.Attributes;

  std::optional<TLogFile> log;
  if (options.LogPath) {
    try {
      log.emplace(*options.LogPath);
    } catch (const std::exception& failure) {
      std::cerr << (std::string(ProgramName) + ": " + *options.LogPath + ": " +
                    ErrorReportText(failure.what()) + "\n");
      return exit_status::IoFailure;
    }
  }

  TTerminalSettings terminal;
  terminal.AssumeYes = options.AssumeYes;
  terminal.Quiet = options.Quiet;
  terminal.AskOnTerminal = isatty(STDIN_FILENO) == 1;
  terminal.ShowProgress = isatty(STDERR_FILENO) == 1;
  terminal.Log = log ? &*log : nullptr;
  TTerminalHost host(terminal, std::cerr);

  TConversionRun run(settings);
  const TInterruptGuard interrupts(run);
  int worst = exit_status::Converted;
  for (const TConversionJob& job : options.Jobs) {
    const int status = ConvertFile(job, options.LayoutIndex, run, host);
    // A batch stops after the file a signal came during.
    if (status >= exit_status::InterruptedBase) return status;
    worst = std::max(worst, status);
  }
  return worst;
}

}  // namespace sondrix::cli
