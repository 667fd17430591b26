#include "RunProgress.h"

#include <algorithm>

namespace sondrix {

void TRunProgressMeter::SetMaxValue(std::int64_t maxValue) {
  FileMax = std::max<std::int64_t>(maxValue, 0);
  FilePosition = std::min(FilePosition, FileMax);
}

void TRunProgressMeter::StepBy(std::int64_t steps) {
  if (steps > 0) FilePosition = std::min(FilePosition + steps, FileMax);
}

void TRunProgressMeter::SetPosition(std::int64_t position) {
  FilePosition = std::clamp<std::int64_t>(position, 0, FileMax);
}

void TRunProgressMeter::ShowOn(TRunProgress& shown) const {
  if (!Batch) {
    shown.MaxValue = FileMax;
    shown.Position = FilePosition;
    return;
  }
  const double current =
      FileMax > 0 ? static_cast<double>(FilePosition) / static_cast<double>(FileMax) : 0.0;
  const double done = std::min(DoneShare + current * FileShare, 1.0);
  shown.Position = std::max(shown.Position, static_cast<std::int64_t>(done * BatchScale));
}

}  // namespace sondrix
