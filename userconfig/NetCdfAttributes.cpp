#include "NetCdfAttributes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace sondrix {

std::string NetCdfAttributesFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    folder = std::string(home) + "/.config";
  } else {
    return {};
  }
  return folder + "/sondrix/netcdf-attributes";
}

std::size_t ReadAttributeLines(std::string_view text, TAttributeList& attributes) {
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    line.remove_prefix(first);
    const std::size_t equals = line.find('=');
    if (equals == 0 || equals == std::string_view::npos) return number;
    std::string_view name = line.substr(0, equals);
    name.remove_suffix(name.size() - (name.find_last_not_of(" \t") + 1));
    // Blanks around the '=' are no part of the name or the value.
    std::string_view value = line.substr(equals + 1);
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    attributes.emplace_back(std::string(name), std::string(value));
  }
  return 0;
}

namespace {

bool IsMissing(const std::error_condition& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

}  // namespace

TAttributesFile ReadAttributesFile(const std::string& path) {
  TAttributesFile read;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) {
    const std::error_condition condition = error.default_error_condition();
    read.Missing = IsMissing(condition);
    read.Errno = condition.value();
    return read;
  }
  if (std::filesystem::is_directory(status)) {
    read.Errno = EISDIR;
    return read;
  }
  if (!std::filesystem::is_regular_file(status)) {
    read.NotRegular = true;
    return read;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    read.Errno = errno;
    // Removed since it was looked at: as if it had never been there.
    read.Missing = IsMissing(std::generic_category().default_error_condition(read.Errno));
    return read;
  }
  read.Opened = true;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  read.BadLine = ReadAttributeLines(text, read.Attributes);
  return read;
}

TOutputOptions AttributeOptions(const TAttributeList& attributes) {
  TOutputOptions options;
  for (const auto& [name, value] : attributes)
    options.push_back({"ATTRIBUTE", name + "=" + value});
  return options;
}

}  // namespace sondrix
