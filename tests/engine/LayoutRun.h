#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace sondrix::test {

// `text` written over the line from the 1-based column on; a short line is first filled with
// blanks up to that column.
std::string Overwrite(std::string line, std::size_t column, std::string_view text);

// The lines, each ended with CR LF.
std::string Lines(const std::vector<std::string>& lines);
std::string Repeated(const std::string& text, int times);

// The header row, then the rows.
std::string Sheet(std::string_view header, const std::vector<std::string>& rows);

// Cruise label, station cells, then each value with its flag "1".
std::string ExpectedRow(const std::string& cruise, const std::vector<std::string>& stationCells,
                        const std::vector<std::string>& values);

struct TRunResult {
  std::string Target;         // empty when there is none
  bool TargetExists = false;  // an unrecognised source leaves none
  std::vector<std::string> Calls;
  std::int64_t Steps = 0;
  std::int64_t FailureLine = 0;  // the wrong-format line number, 0 when the run succeeded
  bool Succeeded = false;
};

// A whole run of the layout over files, with the layout's own report texts read back.
TRunResult RunLayout(int layoutIndex, const std::string& sourcePath, const std::string& targetPath,
                     std::string decimalSeparator = ".");

// The layouts' tests: converts a source text written to a fresh file.
class TLayoutRunTest : public testing::Test {
 protected:
  explicit TLayoutRunTest(int layoutIndex) : LayoutIndex(layoutIndex) {}

  TRunResult Convert(std::string_view source, std::string decimalSeparator = ".");
  TRunResult RunFiles(const std::string& sourcePath, const std::string& targetPath,
                      std::string decimalSeparator = ".") const {
    return RunLayout(LayoutIndex, sourcePath, targetPath, std::move(decimalSeparator));
  }

  TTempDir Dir;

 private:
  int LayoutIndex;
};

}  // namespace sondrix::test
