#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sondrix::cli {

// The system's side of the log file: a descriptor that writes at the end of the file whoever else
// appends, its bytes as given ("\n" stays "\n"), not inherited by programs started meanwhile.
// Failures leave their code in errno.

// The file opened for appending, made when missing; -1 on a failure.
int OpenAppending(const std::string& path);
// Writes some of the bytes: how many, or -1 on a failure; EINTR when a signal cut it short.
std::ptrdiff_t WriteSome(int fd, std::string_view bytes);
void CloseDescriptor(int fd);

}  // namespace sondrix::cli
