#include "VrIndicator.h"

#include <QPainter>
#include <algorithm>

#include "VrGradient.h"

namespace sondrix {

TVrIndicator::TVrIndicator(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NoMousePropagation);
}

void TVrIndicator::SetMaxValue(std::int64_t maxValue) {
  Maximum = std::max(Minimum, maxValue);
  SetPositionAndRedraw(std::min(Current, Maximum));
}

void TVrIndicator::SetPosition(std::int64_t position) {
  SetPositionAndRedraw(std::clamp(position, Minimum, Maximum));
}

void TVrIndicator::SetPositionAndRedraw(std::int64_t position) {
  const int litBefore = LitLeds();
  Current = position;
  if (LitLeds() != litBefore && isVisible()) repaint();
}

void TVrIndicator::SetLedStyle1(const TLedStyle& style) {
  Style1 = style;
  update();
}

int TVrIndicator::LitLeds() const {
  const std::int64_t range = Maximum - Minimum;
  if (range <= 0) return 0;
  // Positions are line counts, far too small for the product to overflow.
  return static_cast<int>(static_cast<std::int64_t>(LedCount) * (Current - Minimum) / range);
}

QRect TVrIndicator::LedRect(int index) const {
  // Spread the rounding over the row so it ends flush with the right edge.
  const int span = width() + Spacing;
  const int left = index * span / LedCount;
  const int right = (index + 1) * span / LedCount - Spacing;
  return QRect(left, 0, right - left, height());
}

void TVrIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int lit = LitLeds();
  for (int i = 0; i < LedCount; ++i) {
    const QRect outer = LedRect(i);
    if (outer.width() < 1) continue;
    const TLedStyle& style = Style1;
    // Outer bevel: highlight on the top and left, shadow on the bottom and right.
    painter.setPen(style.OuterHighlight);
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(style.OuterShadow);
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    painter.setPen(style.InnerHighlight);
    painter.drawLine(inner.topLeft(), inner.topRight());
    painter.drawLine(inner.topLeft(), inner.bottomLeft());
    painter.setPen(style.InnerShadow);
    painter.drawLine(inner.bottomLeft(), inner.bottomRight());
    painter.drawLine(inner.topRight(), inner.bottomRight());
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
