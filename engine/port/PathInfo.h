#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace sondrix {

// A file as the system knows it whatever its names: two names of one file, through links or not,
// have the same identity.
struct TFileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Index = 0;  // the inode

  auto operator<=>(const TFileIdentity&) const = default;
};

// What a path names, asked of the system without opening it, symbolic links followed.
struct TPathInfo {
  enum class TKind { RegularFile, Folder, Other };  // Other: a device, a pipe, a socket
  TKind Kind = TKind::Other;
  std::uint64_t Links = 1;  // the names of the file
  TFileIdentity Identity;
};

// Empty when the path names nothing that can be reached.
std::optional<TPathInfo> PathInfo(const std::string& path);

}  // namespace sondrix
