#include "port/BatchFolder.h"

#include <string_view>

namespace sondrix {

TMessageText LinkRefusal(const std::string& path, const std::string& top) {
  return {"{1} is a symbolic link; a batch writes only inside {2}", {{path}, {top}}};
}

std::optional<std::string> BelowBatchFolder(const std::string& path, const std::string& top) {
  if (top.empty() || !path.starts_with(top)) return std::nullopt;
  const std::string_view rest = std::string_view(path).substr(top.size());
  if (top.back() == '/') return std::string(rest);
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  return std::string(rest.substr(1));
}

}  // namespace sondrix
