#include "FileConversion.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>

#include "ErrorReportText.h"
#include "LayoutCatalog.h"
#include "LogFile.h"
#include "TerminalHost.h"
#include "UserLocale.h"

namespace sondrix::cli {

namespace {

int LayoutIndexFor(TLayoutChoice layout, const std::string& sourcePath) {
  switch (layout) {
    case TLayoutChoice::Layout511:
      return Layout511Index;
    case TLayoutChoice::Layout31:
      return Layout31Index;
    case TLayoutChoice::Auto:
      break;
  }
  return DetectSourceLayoutIndex(sourcePath);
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
    case TRunOutcomeKind::Stopped:
      return exit_status::IoFailure;
    case TRunOutcomeKind::Declined:
      return exit_status::NotConfirmed;
    case TRunOutcomeKind::PathsMissing:
      return exit_status::Usage;
  }
  return exit_status::IoFailure;
}

int ConvertFile(const TConversionJob& job, TLayoutChoice layout, TConversionRun& run,
                TTerminalHost& host) {
  host.BeginFile(job.Source, job.Target);
  int status = exit_status::IoFailure;
  try {
    status =
        ExitStatusOf(run.Run(job.Source, job.Target, LayoutIndexFor(layout, job.Source), host));
  } catch (const std::exception& failure) {
    host.ReportFailure(failure.what());
  } catch (...) {
    host.ReportFailure("Unexpected failure");
  }
  // The conversion is done, but a log line it could not write is an I/O failure too.
  return host.LogFailed() ? std::max(status, exit_status::IoFailure) : status;
}

int ConvertAll(const TCliOptions& options) {
  AdoptUserLocale();
  TRunSettings settings;
  settings.DecimalSeparator = options.DecimalSeparator.value_or(UserDecimalSeparator());
  settings.Now = CurrentMomentText;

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
  TTerminalHost host(terminal, std::cerr, std::cin);

  TConversionRun run(settings);
  int worst = exit_status::Converted;
  for (const TConversionJob& job : options.Jobs) {
    worst = std::max(worst, ConvertFile(job, options.Layout, run, host));
  }
  return worst;
}

}  // namespace sondrix::cli
