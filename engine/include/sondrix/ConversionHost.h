#pragma once

#include <cstdint>
#include <string>

namespace sondrix {

// What a conversion run asks of the program hosting it while it runs: whether an existing target
// may be replaced, and the progress to show. How the run ended comes back from Run; the host
// presents it.
class TConversionHost {
 public:
  virtual ~TConversionHost() = default;

  // The target exists: true when it may be replaced. Returns once the user has answered.
  virtual bool ConfirmOverwrite(const std::string& targetPath) = 0;
  // False when the host shows no progress: the count pass, which only sets the maximum, is then
  // left out (the maximum is 0), and the source is read once.
  virtual bool WantsLineCount() const { return true; }
  // Minimum 0; a position above the new maximum is lowered to it.
  virtual void SetProgressMaxValue(std::int64_t maxValue) = 0;
  virtual void SetProgressVisible(bool visible) = 0;
  // Position becomes the smaller of position + 10 and the maximum.
  virtual void StepProgress() = 0;
  // `steps` calls of StepProgress at once, for rows counted elsewhere; a host may make them one.
  virtual void StepProgressBy(std::int64_t steps) {
    for (std::int64_t step = 0; step < steps; ++step)
      StepProgress();
  }
  virtual void SetProgressPosition(std::int64_t position) = 0;
  // The walk is over and the target is kept: what is left of the run is closing the source and
  // the target (its last writes, a sync, its name). A batch starts its next file here. A run that
  // removes its target does not call it: its space is free only when the run returns.
  virtual void WalkEnded() {}
};

}  // namespace sondrix
