#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <string>

// The few POSIX steps that every part of the port's targets takes.
namespace sondrix {

inline int OpenRetrying(int folder, const char* name, int flags, mode_t mode = 0666) {
  int fd;
  do {
    fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

inline std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

inline std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace sondrix
