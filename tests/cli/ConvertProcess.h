#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sondrix::test {

struct TProcessResult {
  int ExitStatus = -1;  // -1 when the process did not exit normally
  std::string Output;   // standard output
  std::string Errors;   // standard error; on a terminal, also the echo of what was typed
};

struct TProcessOptions {
  // "NAME=value" entries over the base environment, which holds LC_ALL=C and the sanitizers'
  // settings of the test's own environment.
  std::vector<std::string> Environment = {};
  std::string WorkingDirectory = {};  // the test's own when empty
};

// Runs the built sondrix-convert with standard input from /dev/null, so there is no terminal.
TProcessResult RunConvert(const std::vector<std::string>& arguments,
                          const TProcessOptions& options = {});

// Runs it with standard input and standard error on a new pseudo-terminal of 80 columns,
// typing the given text first.
TProcessResult RunConvertOnTerminal(const std::vector<std::string>& arguments,
                                    std::string_view typed, const TProcessOptions& options = {});

}  // namespace sondrix::test
