#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>

#include "AppendingDescriptor.h"
#include "Utf8Path.h"

namespace sondrix::cli {

int OpenAppending(const std::string& path) {
  return _wopen(Utf8Path(path).c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}

std::ptrdiff_t WriteSome(int fd, std::string_view bytes) {
  // The C library counts in unsigned ints; a line is far shorter.
  const auto size = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1U << 30));
  return _write(fd, bytes.data(), size);
}

void CloseDescriptor(int fd) {
  _close(fd);
}

}  // namespace sondrix::cli
