#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "VrBitmapList.h"

namespace sondrix {

// An image button: draws one picture of a bitmap list, unscaled, and is sized to it. It is worked
// with the mouse alone and never takes the keyboard focus.
class TVrBitmapImage : public QWidget {
  Q_OBJECT

 public:
  explicit TVrBitmapImage(QWidget* parent = nullptr);

  void SetBitmapList(TVrBitmapList* list);
  TVrBitmapList* BitmapList() const { return List; }

  void SetBitmapIndex(int index);
  int BitmapIndex() const { return Index; }

  void SetHint(const QString& hint) { setToolTip(hint); }
  QString Hint() const { return toolTip(); }

  QSize sizeHint() const override;

 signals:
  // A left button pressed and released over the button.
  void Click();
  void MouseMove(QPoint position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void FitToPicture();

  QPointer<TVrBitmapList> List;
  int Index = 0;
  bool Pressed = false;
};

}  // namespace sondrix
