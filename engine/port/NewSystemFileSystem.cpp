#include <memory>
#include <utility>

#include "port/SystemFileSystem.h"
#include "sondrix/FileSystem.h"

namespace sondrix {

std::shared_ptr<TFileSystem> NewSystemFileSystem(TTargetRules rules) {
  return std::make_shared<TSystemFileSystem>(std::move(rules));
}

}  // namespace sondrix
