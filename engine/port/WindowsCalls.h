#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "sondrix/IoError.h"

// The few Windows steps that every part of the port's files takes. The engine's paths are UTF-8
// and its descriptors the C library's: each a HANDLE behind it (_open_osfhandle), so that the
// file system's interface is the same on both systems.
namespace sondrix {

// Every share mode at once: for a look at a file that must not stand in anybody's way.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The path as the system's wide calls take it: UTF-16, a long one through "\\?\" in full.
// Raises the invalid name for a path that is not UTF-8 or holds a NUL.
std::wstring WidePath(const std::string& path);
// A name the system listed, back in UTF-8.
std::string Utf8Name(std::wstring_view name);

// The handle behind a descriptor; INVALID_HANDLE_VALUE for none.
HANDLE HandleOf(int fd);
// A descriptor that owns `handle` from now on; closes the handle and raises when none is left.
int DescriptorOf(HANDLE handle, const std::string& path);

// CreateFileW of a UTF-8 path; INVALID_HANDLE_VALUE with the error in GetLastError.
HANDLE OpenWide(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags = FILE_ATTRIBUTE_NORMAL);

// Whether the handle is open on a file on a disk, not a pipe, a console or a device.
bool IsDiskFile(HANDLE handle);

// A file's identity: the volume's serial number and the file's index on it.
struct THandleIdentity {
  DWORD Volume = 0;
  DWORD IndexHigh = 0;
  DWORD IndexLow = 0;
  DWORD Links = 0;
  bool operator==(const THandleIdentity& other) const {
    return Volume == other.Volume && IndexHigh == other.IndexHigh && IndexLow == other.IndexLow;
  }
};
bool IdentityOf(HANDLE handle, THandleIdentity& identity);

// The engine's failure for a Windows error code: its own codes are those of the system's first
// errors (2 file not found, 32 sharing violation, 112 disk full, ...); the rest as the nearest
// errno.
TIoError WindowsIoError(DWORD error, std::string_view path);
// The errno nearest to a Windows error code, for the messages that tell errno values apart.
int ErrnoOfWindows(DWORD error);

}  // namespace sondrix
