#pragma once

#include <cstdint>

namespace sondrix {

// Where a run stands, as the window shows it. A batch is one scale over all its files.
struct TRunProgress {
  bool Visible = false;
  std::int64_t MaxValue = 0;
  std::int64_t Position = 0;
};

// Where one file's walk stands, from the steps the run reports, and where that puts the LEDs: on
// the file's own scale, or, in a batch, at the file's share of all the batch's bytes.
class TRunProgressMeter {
 public:
  // The LEDs' scale during a batch: fine enough for any row of LEDs.
  static constexpr std::int64_t BatchScale = 1'000'000;

  // A file converted alone.
  TRunProgressMeter() = default;
  // One file of a batch: `doneShare` of the batch lies before it, `fileShare` is its own.
  TRunProgressMeter(double doneShare, double fileShare)
      : Batch(true), DoneShare(doneShare), FileShare(fileShare) {}

  void SetMaxValue(std::int64_t maxValue);
  // Each step stops at the maximum, so many steps are one step of their sum.
  void StepBy(std::int64_t steps);
  void SetPosition(std::int64_t position);
  std::int64_t Position() const { return FilePosition; }

  // The LEDs as this file's walk leaves them; in a batch they never step back.
  void ShowOn(TRunProgress& shown) const;

 private:
  bool Batch = false;
  double DoneShare = 0.0;
  double FileShare = 0.0;
  std::int64_t FileMax = 0;
  std::int64_t FilePosition = 0;
};

}  // namespace sondrix
