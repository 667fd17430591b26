#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "CommandLine.h"
#include "sondrix/ConversionRun.h"

namespace sondrix::cli {

class TTerminalHost;

// How one file ended.
struct TFileResult {
  int Status = exit_status::IoFailure;
  std::uint64_t Bytes = 0;  // the source's size, when it is a regular file
  bool DiskFull = false;    // it failed for want of space on the disk
};

// The exit status of a run's outcome.
int ExitStatusOf(const TRunOutcome& outcome);

// One run over one file.
TFileResult ConvertOneFile(const TConversionJob& job, std::optional<int> layoutIndex,
                           TConversionRun& run, TTerminalHost& host);

// One run over one file; returns its exit status. Failures leaving the run are reported here, and
// so is a signal that interrupted the program.
int ConvertFile(const TConversionJob& job, std::optional<int> layoutIndex, TConversionRun& run,
                TTerminalHost& host);

// The whole command: the user's locale, the sources under the folders of -r, the log file, then
// every job, in turn or several at once (-j), and the batch's summary. Returns the highest exit
// status among the files, or 128 + the signal that interrupted the program.
int ConvertAll(const TCliOptions& options);

}  // namespace sondrix::cli
