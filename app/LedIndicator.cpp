#include "LedIndicator.h"

#include <QPainter>
#include <algorithm>

#include "Gradient.h"

namespace sondrix {

namespace {

// A one-pixel frame lit from the top left: highlight on the top and left, shadow on the bottom
// and right.
void DrawBevel(QPainter& painter, const QRect& frame, const QColor& highlight,
               const QColor& shadow) {
  painter.setPen(highlight);
  painter.drawLine(frame.topLeft(), frame.topRight());
  painter.drawLine(frame.topLeft(), frame.bottomLeft());
  painter.setPen(shadow);
  painter.drawLine(frame.bottomLeft(), frame.bottomRight());
  painter.drawLine(frame.topRight(), frame.bottomRight());
}

}  // namespace

TLedIndicator::TLedIndicator(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NoMousePropagation);
}

void TLedIndicator::SetMaxValue(std::int64_t maxValue) {
  Maximum = std::max(Minimum, maxValue);
  SetPositionAndRedraw(std::min(Current, Maximum));
}

void TLedIndicator::SetPosition(std::int64_t position) {
  SetPositionAndRedraw(std::clamp(position, Minimum, Maximum));
}

void TLedIndicator::SetPositionAndRedraw(std::int64_t position) {
  const int litBefore = LitLeds();
  Current = position;
  if (LitLeds() != litBefore && isVisible()) repaint();
}

void TLedIndicator::SetLedStyle(const TLedStyle& style) {
  Style1 = style;
  update();
}

int TLedIndicator::LitLeds() const {
  const std::int64_t range = Maximum - Minimum;
  if (range <= 0) return 0;
  // Positions are line counts, far too small for the product to overflow.
  return static_cast<int>(static_cast<std::int64_t>(LedCount) * (Current - Minimum) / range);
}

QRect TLedIndicator::LedRect(int index) const {
  // Spread the rounding over the row so it ends flush with the right edge.
  const int span = width() + Spacing;
  const int left = index * span / LedCount;
  const int right = (index + 1) * span / LedCount - Spacing;
  return QRect(left, 0, right - left, height());
}

void TLedIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int lit = LitLeds();
  for (int i = 0; i < LedCount; ++i) {
    const QRect outer = LedRect(i);
    if (outer.width() < 1) continue;
    const TLedStyle& style = Style1;
    DrawBevel(painter, outer, style.OuterHighlight, style.OuterShadow);
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    DrawBevel(painter, inner, style.InnerHighlight, style.InnerShadow);
    const QRect face = inner.adjusted(1, 1, -1, -1);
    if (face.isEmpty()) continue;
    if (i < lit) {
      PaintVerticalShade(painter, face, style.LitTop, style.LitBottom);
    } else {
      PaintVerticalShade(painter, face, style.UnlitTop, style.UnlitBottom);
    }
  }
}

}  // namespace sondrix
