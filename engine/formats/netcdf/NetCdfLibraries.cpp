#include "formats/netcdf/NetCdfLibraries.h"

#include <hdf5.h>
#include <netcdf.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

#include "port/MemoryFile.h"
#include "port/MemoryReserve.h"

namespace sondrix {

std::mutex& NetCdfLibraries() {
  static std::mutex libraries;
  return libraries;
}

void QuietHdf5() {
  thread_local bool quiet = false;
  if (quiet) return;
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  quiet = true;
}

TIoError NetCdfFailure(int status, int errnoValue, const std::string& path) {
  // HDF5's failures say nothing of their cause, but a full disk leaves its errno behind; a file
  // that HDF5 could not create on a full disk comes back from libnetcdf as EACCES, and so does
  // one it could not open for want of descriptors.
  if ((status == NC_EHDFERR || status > 0) && (errnoValue == ENOSPC || errnoValue == EDQUOT ||
                                               errnoValue == EMFILE || errnoValue == ENFILE)) {
    return TIoError::FromErrno(errnoValue, path);
  }
  // The library hands other system failures on as errno values, its own as negative codes.
  if (status > 0) return TIoError::FromErrno(status, path);
  return TIoError(io_code::WriteFault, nc_strerror(status));
}

void RaiseNetCdf(int status, const std::string& path) {
  // Memory that ran out inside the libraries is no fault of the target; their failures then say
  // "HDF error" or even "Not a valid ID" for the file whose creation failed half way.
  if (status == NC_ENOMEM || errno == ENOMEM || !HasRoomFor(LibraryRoomBytes)) {
    throw std::bad_alloc();
  }
  throw NetCdfFailure(status, errno, path);
}

void MoveHdf5FilesToMemory(int fd) {
  const ssize_t count = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE);
  if (count <= 0) return;
  std::vector<hid_t> files(static_cast<std::size_t>(count));
  const ssize_t listed = H5Fget_obj_ids(H5F_OBJ_ALL, H5F_OBJ_FILE, files.size(), files.data());
  files.resize(static_cast<std::size_t>(std::max<ssize_t>(listed, 0)));
  std::vector<int> held;
  for (const hid_t file : files) {
    void* handle = nullptr;
    if (H5Fget_vfd_handle(file, H5P_DEFAULT, &handle) < 0 || handle == nullptr) continue;
    held.push_back(*static_cast<const int*>(handle));
  }
  MoveSameFileToMemory(fd, held);
}

}  // namespace sondrix
