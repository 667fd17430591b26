#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "FolderListing.h"
#include "NamePattern.h"
#include "Utf8Path.h"

namespace sondrix::cli {

namespace fs = std::filesystem;

namespace {

// The errno a failure stands for, as the C library would have set it.
int ErrnoOf(const std::error_code& failure) {
  const std::error_condition condition = failure.default_error_condition();
  return condition.category() == std::generic_category() && condition.value() != 0
             ? condition.value()
             : EIO;
}

// The volume and file index: a folder's identity, whatever name or junction leads to it.
std::optional<TFolderIdentity> IdentityOf(const fs::path& folder) {
  const HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return std::nullopt;
  return TFolderIdentity{info.dwVolumeSerialNumber,
                         (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

TEntryKind KindOf(const fs::directory_entry& entry, bool followLinks) {
  std::error_code failure;
  const fs::file_status own = entry.symlink_status(failure);
  if (fs::is_symlink(own)) {
    if (!followLinks) return TEntryKind::Skipped;
    // A link to nothing, followed: the run reports what is missing.
    return fs::is_directory(entry.status(failure)) ? TEntryKind::Folder : TEntryKind::File;
  }
  return fs::is_directory(own) ? TEntryKind::Folder : TEntryKind::File;
}

}  // namespace

TFolderListing ListFolder(const std::string& path, bool follow, bool followLinks,
                          std::set<TFolderIdentity>& entered) {
  TFolderListing listing;
  const fs::path folder = Utf8Path(path);
  std::error_code failure;
  if (!follow && fs::is_symlink(fs::symlink_status(folder, failure))) {
    listing.Error = ELOOP;
    return listing;
  }
  fs::directory_iterator names(folder, failure);
  if (failure) {
    listing.Error = ErrnoOf(failure);
    return listing;
  }
  if (const std::optional<TFolderIdentity> identity = IdentityOf(folder);
      identity && !entered.insert(*identity).second) {
    listing.WalkedBefore = true;
    return listing;
  }
  std::vector<TFolderEntry>& entries = listing.Entries.emplace();
  for (; names != fs::directory_iterator(); names.increment(failure)) {
    entries.push_back({Utf8String(names->path().filename()), KindOf(*names, followLinks)});
  }
  if (failure) listing.Error = ErrnoOf(failure);
  return listing;
}

std::optional<TEntryKind> KindOfPath(const std::string& path, int& error) {
  std::error_code failure;
  const fs::file_status status = fs::status(Utf8Path(path), failure);
  if (failure || !fs::exists(status)) {
    error = failure ? ErrnoOf(failure) : ENOENT;
    return std::nullopt;
  }
  return fs::is_directory(status) ? TEntryKind::Folder : TEntryKind::File;
}

bool NameMatches(const std::string& pattern, const std::string& name) {
  return WildcardMatches(pattern, name);
}

}  // namespace sondrix::cli
