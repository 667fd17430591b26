#include "LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "ShownText.h"
#include "sondrix/IoError.h"

namespace sondrix::cli {

TLogFile::TLogFile(const std::string& path)
    : FilePath(path), Fd(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666)) {
  if (Fd < 0) throw TIoError::FromErrno(errno, FilePath);
}

TLogFile::~TLogFile() {
  close(Fd);
}

void TLogFile::AppendLine(std::string_view line) {
  // One line whatever the names and texts in it hold.
  std::string text = ShownText(line);
  text += '\n';
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t written = write(Fd, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw TIoError::FromErrno(errno, FilePath);
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace sondrix::cli
