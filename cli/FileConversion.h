#pragma once

#include <string>

#include "CommandLine.h"
#include "ConversionRun.h"

namespace sondrix::cli {

class TTerminalHost;

// The layout index for a source: the engine's own first-line tests, layout 511 first, then
// layout 31; layout 511 when neither accepts the line or the source cannot be read (the run
// then reports it in layout 511's words).
int DetectLayoutIndex(const std::string& sourcePath, const TRunSettings& settings);

// One run over one file; returns its exit status. Failures leaving the run are reported here.
int ConvertFile(const TConversionJob& job, TLayoutChoice layout, const TRunSettings& settings,
                TConversionRun& run, TTerminalHost& host);

// The whole command: the user's locale, the log file, then every job in turn. Returns the
// highest exit status among the files.
int ConvertAll(const TCliOptions& options);

}  // namespace sondrix::cli
