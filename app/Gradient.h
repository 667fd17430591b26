#pragma once

#include <QColor>
#include <QWidget>

#include "NamedColours.h"

class QPainter;

namespace sondrix {

// Fills the rectangle row by row from `top` in its first row to `bottom` in its last, so both
// end rows carry their colours exactly.
void PaintVerticalShade(QPainter& painter, const QRect& area, const QColor& top,
                        const QColor& bottom);

// A strip shaded from StartColor at the top to EndColor at the bottom. Aligned to the bottom, it
// spans its parent's width and stays on the parent's bottom edge.
class TGradient : public QWidget {
  Q_OBJECT

 public:
  explicit TGradient(QWidget* parent = nullptr);

  QColor StartColor() const { return Start; }
  QColor EndColor() const { return End; }
  void SetColors(const QColor& start, const QColor& end);

  // Keeps the given height and follows the parent's bottom edge across its whole width.
  void AlignToBottom(int stripHeight);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void FollowParent();

  QColor Start = colours::White;
  QColor End = colours::Gray;
  int AlignedHeight = 0;
};

}  // namespace sondrix
