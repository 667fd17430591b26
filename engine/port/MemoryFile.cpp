#include "port/MemoryFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sondrix {

void MoveSameFileToMemory(int fd, std::span<const int> held) {
  struct stat target {};
  if (::fstat(fd, &target) != 0) return;
  int memory = -1;
  for (const int other : held) {
    struct stat info {};
    if (other == fd || ::fstat(other, &info) != 0 || info.st_dev != target.st_dev ||
        info.st_ino != target.st_ino) {
      continue;
    }
    if (memory < 0) memory = ::memfd_create("sondrix-discarded", MFD_CLOEXEC);
    if (memory < 0) return;
    ::dup3(memory, other, O_CLOEXEC);
  }
  if (memory >= 0) ::close(memory);
}

}  // namespace sondrix
