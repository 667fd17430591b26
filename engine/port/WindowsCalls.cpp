#include "port/WindowsCalls.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>

namespace sondrix {

namespace {

// Past MAX_PATH only a full path after "\\?\" is taken, with backslashes alone.
constexpr std::size_t LongPath = MAX_PATH - 12;

std::wstring FullLongPath(const std::wstring& wide) {
  std::wstring full(32768, L'\0');
  const DWORD length =
      ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return wide;
  full.resize(length);
  if (full.starts_with(L"\\\\?\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace

std::wstring WidePath(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    throw TIoError(io_code::PathNotFound, IoErrorText(io_code::PathNotFound));
  }
  if (path.empty()) return {};
  const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                          static_cast<int>(path.size()), nullptr, 0);
  if (units <= 0) throw TIoError(io_code::PathNotFound, IoErrorText(io_code::PathNotFound));
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                        wide.data(), units);
  if (wide.size() < LongPath) return wide;
  for (wchar_t& unit : wide)
    if (unit == L'/') unit = L'\\';
  return FullLongPath(wide);
}

std::string Utf8Name(std::wstring_view name) {
  if (name.empty()) return {};
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()),
                                          nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), utf8.data(),
                          bytes, nullptr, nullptr);
  }
  return utf8;
}

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

int DescriptorOf(HANDLE handle, const std::string& path) {
  // Binary: the C library must never turn a byte of ours into another.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    throw TIoError::FromErrno(EMFILE, path);
  }
  return fd;
}

HANDLE OpenWide(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) {
  // Not inherited: a program the run starts must not hold its files.
  return ::CreateFileW(WidePath(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
}

bool IsDiskFile(HANDLE handle) {
  return ::GetFileType(handle) == FILE_TYPE_DISK;
}

bool IdentityOf(HANDLE handle, THandleIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) == 0) return false;
  identity = {.Volume = info.dwVolumeSerialNumber,
              .IndexHigh = info.nFileIndexHigh,
              .IndexLow = info.nFileIndexLow,
              .Links = info.nNumberOfLinks};
  return true;
}

TIoError WindowsIoError(DWORD error, std::string_view path) {
  int code = 0;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      code = io_code::FileNotFound;
      break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
      code = io_code::PathNotFound;
      break;
    case ERROR_TOO_MANY_OPEN_FILES:
      code = io_code::TooManyOpenFiles;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      code = io_code::AccessDenied;
      break;
    case ERROR_WRITE_FAULT:
      code = io_code::WriteFault;
      break;
    case ERROR_SHARING_VIOLATION:
      return TIoError::SharingViolation();
    case ERROR_LOCK_VIOLATION:
      return TIoError::LockViolation();
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      code = io_code::DiskFull;
      break;
    default:
      return TIoError::FromErrno(ErrnoOfWindows(error), path);
  }
  return TIoError(code, IoErrorText(code));
}

int ErrnoOfWindows(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EAGAIN;
    default:
      return EIO;
  }
}

}  // namespace sondrix
