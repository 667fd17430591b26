#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "sondrix/IoError.h"

namespace sondrix {

// libnetcdf and HDF5 keep state of their own for the whole process and are not safe from two
// threads at once: the one lock of that state, held by an output from its Open to its Close or
// Discard.
std::mutex& NetCdfLibraries();

// What the libraries may need of the address space at one of their calls. Under RLIMIT_AS from
// 62 to 74 MiB in steps of 256 KiB (layout 511, 8 MB), a room of 1 MiB still let HDF5 die at two
// limits, 2 MiB at none; four times that, for larger files' structures.
inline constexpr std::size_t LibraryRoomBytes = std::size_t{8} << 20;

// HDF5 prints its error stack on standard error unless told not to, and a thread-safe build
// keeps the setting per thread: every thread turns it off before its first call. The run
// reports the failure in its own words.
void QuietHdf5();

// The failure a call of libnetcdf or HDF5 that returned `status` stands for, `errnoValue` being
// errno after it.
TIoError NetCdfFailure(int status, int errnoValue, const std::string& path);

// Raises the failure of `status` for `path`, or std::bad_alloc where memory ran out.
[[noreturn]] void RaiseNetCdf(int status, const std::string& path);

// The descriptors that HDF5's open files hold on the file `fd` is open on, pointed at a file in
// memory instead. A file whose write failed stays open in the library whatever its close says,
// and with it the space on the disk; in memory, the close's last writes succeed and the library
// lets go, and whatever it still holds holds no disk.
void MoveHdf5FilesToMemory(int fd);

}  // namespace sondrix
