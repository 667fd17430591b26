#pragma once

#include <string>
#include <string_view>

namespace sondrix::cli {

// A log file opened for appending. Each line goes out in one write, so the lines of
// converters running side by side into the same file do not mix.
class TLogFile {
 public:
  // Creates the file when missing. Raises TIoError.
  explicit TLogFile(const std::string& path);
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;
  ~TLogFile();

  // Appends the line and "\n". Raises TIoError.
  void AppendLine(std::string_view line);

  const std::string& Path() const { return FilePath; }

 private:
  std::string FilePath;
  int Fd = -1;
};

}  // namespace sondrix::cli
