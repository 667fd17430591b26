#include "core/Records.h"

namespace sondrix {

std::string TKeptFailure::Description() const {
  return std::string(Field) + " (columns " + std::to_string(StartColumn) + "-" +
         std::to_string(StartColumn + Width - 1) + "): '" + Text + "'";
}

}  // namespace sondrix
