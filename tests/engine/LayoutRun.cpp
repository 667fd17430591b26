#include "LayoutRun.h"

#include <filesystem>

#include "sondrix/ConversionRun.h"

namespace sondrix::test {

std::string Overwrite(std::string line, std::size_t column, std::string_view text) {
  if (line.size() < column - 1 + text.size()) line.resize(column - 1 + text.size(), ' ');
  line.replace(column - 1, text.size(), text);
  return line;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  return text;
}

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i)
    repeated += text;
  return repeated;
}

std::string Sheet(std::string_view header, const std::vector<std::string>& rows) {
  std::string sheet = std::string(header) + "\r\n";
  for (const std::string& row : rows)
    sheet += row;
  return sheet;
}

std::string ExpectedRow(const std::string& cruise, const std::vector<std::string>& stationCells,
                        const std::vector<std::string>& values) {
  std::vector<std::string> cells{cruise};
  cells.insert(cells.end(), stationCells.begin(), stationCells.end());
  for (const std::string& value : values) {
    cells.push_back(value);
    cells.emplace_back("1");
  }
  return Row(cells);
}

TRunResult RunLayout(int layoutIndex, const std::string& sourcePath, const std::string& targetPath,
                     std::string decimalSeparator) {
  TRunSettings settings;
  settings.DecimalSeparator = std::move(decimalSeparator);
  TRecordingHost host;
  TConversionRun run(settings);
  const TRunOutcome outcome = RunPresented(run, sourcePath, targetPath, layoutIndex, host);

  TRunResult result;
  result.TargetExists = std::filesystem::exists(targetPath);
  if (result.TargetExists) result.Target = ReadFile(targetPath);
  result.Calls = host.Calls;
  result.Steps = host.Steps;
  result.Succeeded = outcome.Kind == TRunOutcomeKind::Converted;
  result.FailureLine = outcome.Kind == TRunOutcomeKind::WrongFormat ? outcome.Line : 0;
  return result;
}

TRunResult TLayoutRunTest::Convert(std::string_view source, std::string decimalSeparator) {
  const std::string sourcePath = Dir.Path("source.dat");
  const std::string targetPath = Dir.Path("target.txt");
  WriteFile(sourcePath, source);
  std::filesystem::remove(targetPath);
  return RunFiles(sourcePath, targetPath, std::move(decimalSeparator));
}

}  // namespace sondrix::test
