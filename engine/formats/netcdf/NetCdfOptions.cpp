#include "formats/netcdf/NetCdfOptions.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "formats/OutputOptions.h"
#include "formats/netcdf/NetCdfOutput.h"

namespace sondrix {

namespace {

std::optional<bool> YesOrNo(std::string_view value) {
  for (const std::string_view yes : {"yes", "true", "on", "1"}) {
    if (SameOptionWord(value, yes)) return true;
  }
  for (const std::string_view no : {"no", "false", "off", "0"}) {
    if (SameOptionWord(value, no)) return false;
  }
  return std::nullopt;
}

std::optional<int> DeflateLevel(std::string_view value) {
  int level = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), level);
  if (error != std::errc() || end != value.data() + value.size() || level < 1 || level > 9) {
    return std::nullopt;
  }
  return level;
}

// Whether the value was one the option takes.
bool Take(std::string_view name, const std::string& value, TNetCdfSettings& settings) {
  if (name == "ATTRIBUTE") {
    const std::size_t equals = value.find('=');
    if (equals == 0 || equals == std::string::npos) return false;
    settings.Attributes.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    return true;
  }
  if (name == "STRICT_FIELDS") {
    const std::optional<bool> strict = YesOrNo(value);
    if (strict) settings.StrictFields = *strict;
    return strict.has_value();
  }
  if (name == "CHUNK_CODER") {
    // By the names the environment of the command line takes too, letter for letter.
    const std::optional<TChunkCoder> coder = ChunkCoderOfName(value);
    if (coder) settings.Coder = *coder;
    return coder.has_value();
  }
  const std::optional<int> level = DeflateLevel(value);
  if (level) settings.DeflateLevel = *level;
  return level.has_value();
}

}  // namespace

TMessageText TakeNetCdfOption(const TOutputOptionEntry& entry, const std::string& value,
                              TNetCdfSettings& settings) {
  if (Take(entry.Name, value, settings)) return {};
  return {"the output option {1} takes {2}, not '{3}'",
          {{std::string(entry.Name)}, {std::string(entry.Values), true}, {value}}};
}

}  // namespace sondrix
