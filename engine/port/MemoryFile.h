#pragma once

#include <span>

namespace sondrix {

// Points each of `held` that is open on the file `fd` is open on (but is not `fd` itself) at a
// file in memory instead: a library that keeps its own descriptors of a file after a failed
// write then holds no disk space through them. Nothing that fails here is reported.
void MoveSameFileToMemory(int fd, std::span<const int> held);

}  // namespace sondrix
