#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "PictureList.h"

namespace sondrix {

// An image button: draws one picture of a bitmap list, at its own size, in the variant that suits
// the screen, and is sized to it; QWidget repaints it as it gains or loses the focus. The mouse
// clicks it; Tab reaches it, and Space or Enter then clicks it. Assistive technology sees a push
// button named by its accessible name.
class TImageButton : public QWidget {
  Q_OBJECT

 public:
  explicit TImageButton(QWidget* parent = nullptr);

  void SetBitmapList(TPictureList* list);
  TPictureList* BitmapList() const { return List; }

  void SetBitmapIndex(int index);
  int BitmapIndex() const { return Index; }

  void SetHint(const QString& hint);
  QString Hint() const { return toolTip(); }

  QSize sizeHint() const override;

 signals:
  // A left button pressed and released over the button, or Space or Enter while it has focus.
  void Click();
  void MouseMove(QPoint position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FitToPicture();

  QPointer<TPictureList> List;
  int Index = 0;
  bool Pressed = false;
};

}  // namespace sondrix
