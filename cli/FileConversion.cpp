#include "FileConversion.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "ErrorReportText.h"
#include "FileSystem.h"
#include "LogFile.h"
#include "SourceText.h"
#include "TerminalHost.h"
#include "UserLocale.h"

namespace sondrix::cli {

namespace {

std::string FirstLine(const std::string& sourcePath) {
  TPosixFileSystem files;
  TSourceText source(files);
  source.Open(sourcePath);
  std::string line = source.AtEnd() ? std::string() : std::string(source.ReadLine());
  source.Close();
  return line;
}

int LayoutIndexFor(TLayoutChoice layout, const std::string& sourcePath,
                   const TRunSettings& settings) {
  switch (layout) {
    case TLayoutChoice::Layout511:
      return Layout511Index;
    case TLayoutChoice::Layout31:
      return Layout31Index;
    case TLayoutChoice::Auto:
      break;
  }
  return DetectLayoutIndex(sourcePath, settings);
}

}  // namespace

int DetectLayoutIndex(const std::string& sourcePath, const TRunSettings& settings) {
  std::string line;
  try {
    line = FirstLine(sourcePath);
  } catch (const std::exception&) {
    return Layout511Index;  // the run meets the same failure and reports it
  }
  for (int index : {Layout511Index, Layout31Index}) {
    if (MakeLayoutConverter(index, settings)->AcceptsFirstLine(line)) return index;
  }
  return Layout511Index;
}

int ConvertFile(const TConversionJob& job, TLayoutChoice layout, const TRunSettings& settings,
                TConversionRun& run, TTerminalHost& host) {
  host.BeginFile(job.Source, job.Target);
  try {
    run.Run(job.Source, job.Target, LayoutIndexFor(layout, job.Source, settings), host);
  } catch (const std::exception& failure) {
    host.ReportFailure(failure.what());
  } catch (...) {
    host.ReportFailure("Unexpected failure");
  }
  return host.FileStatus();
}

int ConvertAll(const TCliOptions& options) {
  TUserLocale locale = ReadUserLocale();
  TRunSettings settings;
  settings.DecimalSeparator = options.DecimalSeparator.value_or(locale.DecimalSeparator);
  settings.Formats = locale.Formats;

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
    worst = std::max(worst, ConvertFile(job, options.Layout, settings, run, host));
  }
  return worst;
}

}  // namespace sondrix::cli
