#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "CommandLine.h"
#include "sondrix/SourceChecker.h"

namespace sondrix::cli {

// A JSON string of any bytes: quote, backslash and control characters escaped, valid UTF-8
// kept, and every byte that is not part of a valid UTF-8 sequence written as \u00XX, the code
// point of the same number, so that the result is valid JSON whatever the source holds.
std::string JsonString(std::string_view bytes);

// "SOURCE:LINE: message", the form compilers use, without the line end.
std::string ProblemLine(std::string_view source, const TSourceProblem& problem);

// One JSON object, without the line end: source, line, record, problem, then field, columns,
// text and expected where a field is at fault, station_line, announced and found where a
// station's count is, and message, the text after "SOURCE:LINE: ".
std::string ProblemJson(std::string_view source, const TSourceProblem& problem);

// source, problems, lines, stations, data_records, layout.
std::string SummaryJson(std::string_view source, const TCheckSummary& summary);

// The exit status of one checked source.
int CheckStatusOf(const TCheckSummary& summary);

// --check: every source in turn ("-" is standard input; a pipe will do, a device is refused),
// problems to `out`, failures (and, for text, unless quiet, one summary line per source) to
// `messages`. Returns the highest status among the sources.
int CheckAll(const TCliOptions& options, std::ostream& out, std::ostream& messages);

}  // namespace sondrix::cli
