#include "Gradient.h"

#include <QEvent>
#include <QPainter>

namespace sondrix {

void PaintVerticalShade(QPainter& painter, const QRect& area, const QColor& top,
                        const QColor& bottom) {
  // One row per device pixel, so a high-density screen gets a smooth shade, not doubled bands.
  const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
  const QRect device(qRound(area.left() * ratio), qRound(area.top() * ratio),
                     qRound(area.width() * ratio), qRound(area.height() * ratio));
  painter.save();
  painter.scale(1.0 / ratio, 1.0 / ratio);
  const int rows = device.height();
  for (int row = 0; row < rows; ++row) {
    const double t = rows > 1 ? static_cast<double>(row) / (rows - 1) : 0.0;
    const auto mix = [t](int from, int to) {
      return static_cast<int>(from + (to - from) * t + 0.5);
    };
    const QColor colour(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()),
                        mix(top.blue(), bottom.blue()));
    painter.fillRect(device.left(), device.top() + row, device.width(), 1, colour);
  }
  painter.restore();
}

TGradient::TGradient(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NoMousePropagation);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradient::SetColors(const QColor& start, const QColor& end) {
  Start = start;
  End = end;
  update();
}

void TGradient::AlignToBottom(int stripHeight) {
  AlignedHeight = stripHeight;
  if (parentWidget() != nullptr) parentWidget()->installEventFilter(this);
  FollowParent();
}

bool TGradient::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) FollowParent();
  return QWidget::eventFilter(watched, event);
}

void TGradient::FollowParent() {
  const QWidget* parent = parentWidget();
  if (parent == nullptr || AlignedHeight <= 0) return;
  setGeometry(0, parent->height() - AlignedHeight, parent->width(), AlignedHeight);
}

void TGradient::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintVerticalShade(painter, rect(), Start, End);
}

}  // namespace sondrix
