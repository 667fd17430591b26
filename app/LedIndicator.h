#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>

#include "NamedColours.h"

namespace sondrix {

// The colours of one LED look: a two-line bevel around a face shaded from top to bottom.
struct TLedStyle {
  QColor OuterHighlight = colours::Gray;
  QColor OuterShadow = colours::White;
  QColor InnerHighlight = colours::Silver;
  QColor InnerShadow = colours::Silver;
  QColor LitTop = colours::Yellow;
  QColor LitBottom = colours::Olive;
  QColor UnlitTop = colours::SkyBlue;
  QColor UnlitBottom = colours::Blue;
};

// A row of LEDs that light from the left in proportion to the position within the range.
//
// A change of position repaints at once, so the row keeps moving while a conversion holds the
// user-interface thread; it does so only when the number of lit LEDs changes, so a step costs
// nothing otherwise.
class TLedIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit TLedIndicator(QWidget* parent = nullptr);

  int Leds() const { return LedCount; }

  std::int64_t MinValue() const { return Minimum; }
  std::int64_t MaxValue() const { return Maximum; }
  // A position above the new maximum is lowered to it.
  void SetMaxValue(std::int64_t maxValue);

  std::int64_t Position() const { return Current; }
  // Clamped to the range.
  void SetPosition(std::int64_t position);

  std::int64_t Step() const { return StepSize; }
  // At least 1.
  void SetStep(std::int64_t step) { StepSize = step < 1 ? 1 : step; }
  void StepIt() { SetPosition(Current + StepSize); }

  // Of the LEDs, the first Percent1 percent take LedStyle; the window gives every LED that look.
  int Percent1() const { return FirstStylePercent; }
  int Percent2() const { return SecondStylePercent; }
  const TLedStyle& LedStyle() const { return Style1; }
  void SetLedStyle(const TLedStyle& style);

  int LitLeds() const;
  // Where LED i (from 0) is drawn, bevel included.
  QRect LedRect(int index) const;

 private:
  void paintEvent(QPaintEvent* event) override;
  void SetPositionAndRedraw(std::int64_t position);

  const int LedCount = 18;
  std::int64_t Minimum = 0;
  std::int64_t Maximum = 100;
  std::int64_t Current = 0;
  std::int64_t StepSize = 10;
  int FirstStylePercent = 100;
  int SecondStylePercent = 0;
  int Spacing = 2;
  TLedStyle Style1;
};

}  // namespace sondrix
