#include "LogFile.h"

#include <cerrno>

#include "AppendingDescriptor.h"
#include "ShownText.h"
#include "sondrix/IoError.h"

namespace sondrix::cli {

TLogFile::TLogFile(const std::string& path) : FilePath(path), Fd(OpenAppending(path)) {
  if (Fd < 0) throw TIoError::FromErrno(errno, FilePath);
}

TLogFile::~TLogFile() {
  CloseDescriptor(Fd);
}

void TLogFile::AppendLine(std::string_view line) {
  // One line whatever the names and texts in it hold.
  std::string text = ShownText(line);
  text += '\n';
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::ptrdiff_t written = WriteSome(Fd, rest);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw TIoError::FromErrno(errno, FilePath);
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace sondrix::cli
