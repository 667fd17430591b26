#pragma once

#include <cstdint>
#include <string_view>

namespace sondrix {

enum class TMessageKind { Warning, Error, Information, Confirmation };
enum class TMessageButtons { Ok, YesNo };
enum class TMessageAnswer { Ok, Yes, No };

// What a conversion run needs from the program that hosts it: the window or the terminal.
// Texts are UTF-8; a box text may hold "\r", "\n" or "\r\n" line breaks.
class TConversionHost {
 public:
  virtual ~TConversionHost() = default;

  // Returns once the user has answered. A question closed without an answer is No.
  virtual TMessageAnswer ShowMessageBox(std::string_view text, TMessageKind kind,
                                        TMessageButtons buttons) = 0;
  // Start a sound and return at once; a call while the same sound still plays does nothing.
  virtual void PlayAttentionCue() = 0;
  virtual void PlaySuccessCue() = 0;
  virtual void AppendLogLine(std::string_view line) = 0;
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
};

}  // namespace sondrix
