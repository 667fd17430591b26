#include "port/TemporaryNames.h"

#include <array>
#include <chrono>
#include <cstdint>

namespace sondrix {

namespace {

// The mark of this program's temporary names: ".NAME" + Mark + six letters or digits + Tail.
constexpr std::string_view Mark = ".sondrix-";
constexpr std::size_t RandomLength = 6;
constexpr std::string_view Tail = ".part";
constexpr std::size_t MarkLength = 1 + Mark.size() + RandomLength + Tail.size();
// The bytes of a name Linux allows (NAME_MAX); Windows allows 255 UTF-16 units, never fewer.
constexpr std::size_t MostNameBytes = 255;

std::string TemporaryPrefixOf(const std::string& name) {
  return "." + name.substr(0, MostNameBytes - MarkLength) + std::string(Mark);
}

}  // namespace

std::string TemporaryNameOf(const std::string& name) {
  static constexpr std::string_view Letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, RandomLength> random{};
  if (!FillRandom(random)) {
    // No random source: the address and the clock still tell two runs apart.
    const auto seed =
        reinterpret_cast<std::uintptr_t>(&random) * 2654435761U ^
        static_cast<std::uintptr_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (std::size_t i = 0; i < random.size(); ++i)
      random[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string temporary = TemporaryPrefixOf(name);
  for (const unsigned char r : random)
    temporary += Letters[r % Letters.size()];
  return temporary += Tail;
}

bool IsTemporaryNameOf(std::string_view entry, std::string_view target) {
  const std::string prefix = TemporaryPrefixOf(std::string(target));
  if (entry.size() != prefix.size() + RandomLength + Tail.size() || !entry.starts_with(prefix) ||
      !entry.ends_with(Tail)) {
    return false;
  }
  for (const char c : entry.substr(prefix.size(), RandomLength)) {
    const bool letterOrDigit =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit) return false;
  }
  return true;
}

bool IsAnyTemporaryName(std::string_view entry) {
  const std::size_t mark = entry.rfind(Mark);
  if (mark == std::string_view::npos || mark < 2 || entry.front() != '.') return false;
  const std::string name(entry.substr(1, mark - 1));
  return IsTemporaryNameOf(entry, name);
}

bool IsOurContent(std::string_view start) {
  static constexpr std::string_view SheetStart = "Cruise\tStation\tType\t";
  static constexpr std::string_view Hdf5Signature = "\x89HDF\r\n\x1a\n";
  return start.empty() || start.starts_with(SheetStart) || start.starts_with(Hdf5Signature);
}

}  // namespace sondrix
