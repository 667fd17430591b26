#include <fcntl.h>
#include <unistd.h>

#include "AppendingDescriptor.h"

namespace sondrix::cli {

int OpenAppending(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

std::ptrdiff_t WriteSome(int fd, std::string_view bytes) {
  return write(fd, bytes.data(), bytes.size());
}

void CloseDescriptor(int fd) {
  close(fd);
}

}  // namespace sondrix::cli
