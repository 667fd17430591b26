#include <memory>
#include <utility>

#include "port/PosixFileSystem.h"
#include "sondrix/FileSystem.h"

namespace sondrix {

std::shared_ptr<TFileSystem> NewPosixFileSystem(TTargetRules rules) {
  return std::make_shared<TPosixFileSystem>(std::move(rules));
}

}  // namespace sondrix
