#pragma once

// The file system of the real files on the system the engine is built for.
#if defined(_WIN32)
#include "port/WindowsFileSystem.h"
namespace sondrix {
using TSystemFileSystem = TWindowsFileSystem;
}
#else
#include "port/PosixFileSystem.h"
namespace sondrix {
using TSystemFileSystem = TPosixFileSystem;
}
#endif
