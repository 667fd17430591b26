#include "port/WindowsTemporaryFiles.h"

#include <bcrypt.h>

#include <array>
#include <span>
#include <string_view>

namespace sondrix {

namespace {

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder == "." ? name : folder + (folder.ends_with('/') ? "" : "/") + name;
}

// Opened alone, as no live run's file can be, and removed when closed if it proves stale.
void RemoveIfStale(const std::string& path) {
  const HANDLE file = OpenWide(path, GENERIC_READ | DELETE, 0, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (file == INVALID_HANDLE_VALUE) return;
  THandleIdentity identity;
  std::array<char, 32> start{};
  DWORD got = 0;
  const bool stale = IsDiskFile(file) && IdentityOf(file, identity) && identity.Links == 1 &&
                     ::ReadFile(file, start.data(), start.size(), &got, nullptr) != 0 &&
                     IsOurContent(std::string_view(start.data(), got));
  if (stale) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
  }
  ::CloseHandle(file);
}

}  // namespace

bool FillRandom(std::span<unsigned char> bytes) {
  return BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

HANDLE CreateHidden(const std::string& folder, const std::string& name, std::string& hiddenPath) {
  for (int attempt = 0; attempt < HiddenNameTries; ++attempt) {
    hiddenPath = InFolder(folder, TemporaryNameOf(name));
    const HANDLE file =
        OpenWide(hiddenPath, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                 CREATE_NEW, FILE_ATTRIBUTE_HIDDEN);
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

void RemoveLeftovers(const std::string& folder) {
  std::wstring pattern;
  try {
    pattern = WidePath(InFolder(folder, ".*"));
  } catch (const TIoError&) {
    return;
  }
  WIN32_FIND_DATAW entry{};
  const HANDLE found = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                          FindExSearchNameMatch, nullptr, 0);
  if (found == INVALID_HANDLE_VALUE) return;
  do {
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
      continue;
    const std::string name = Utf8Name(entry.cFileName);
    if (IsAnyTemporaryName(name)) RemoveIfStale(InFolder(folder, name));
  } while (::FindNextFileW(found, &entry) != 0);
  ::FindClose(found);
}

}  // namespace sondrix
