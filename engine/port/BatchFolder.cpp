#include "port/BatchFolder.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace sondrix {

TMessageText LinkRefusal(const std::string& path, const std::string& top) {
  return {"{1} is a symbolic link; a batch writes only inside {2}", {{path}, {top}}};
}

std::vector<std::string> FolderSteps(const std::string& below) {
  std::vector<std::string> steps;
  std::size_t from = 0;
  while (from < below.size()) {
    const std::size_t slash = std::min(below.find('/', from), below.size());
    std::string name = below.substr(from, slash - from);
    from = slash + 1;
    if (!name.empty() && name != ".") steps.push_back(std::move(name));
  }
  return steps;
}

std::string WithoutTrailingSlashes(std::string top) {
  while (top.size() > 1 && top.back() == '/')
    top.pop_back();
  return top;
}

std::optional<std::string> BelowBatchFolder(const std::string& path, const std::string& top) {
  if (top.empty() || !path.starts_with(top)) return std::nullopt;
  const std::string_view rest = std::string_view(path).substr(top.size());
  if (top.back() == '/') return std::string(rest);
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  return std::string(rest.substr(1));
}

}  // namespace sondrix
