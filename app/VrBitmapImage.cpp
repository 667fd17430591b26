#include "VrBitmapImage.h"

#include <QMouseEvent>
#include <QPainter>

namespace sondrix {

TVrBitmapImage::TVrBitmapImage(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  // The window resets the hover pictures on moves over its free area only.
  setAttribute(Qt::WA_NoMousePropagation);
}

void TVrBitmapImage::SetBitmapList(TVrBitmapList* list) {
  List = list;
  FitToPicture();
  update();
}

void TVrBitmapImage::SetBitmapIndex(int index) {
  if (index == Index) return;
  Index = index;
  FitToPicture();
  update();
}

QSize TVrBitmapImage::sizeHint() const {
  return List != nullptr ? List->Bitmap(Index).size() : QSize();
}

void TVrBitmapImage::FitToPicture() {
  const QSize size = sizeHint();
  if (!size.isEmpty()) resize(size);
}

void TVrBitmapImage::paintEvent(QPaintEvent*) {
  if (List == nullptr) return;
  QPainter painter(this);
  painter.drawPixmap(0, 0, List->Bitmap(Index));
}

void TVrBitmapImage::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Pressed = true;
}

void TVrBitmapImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !Pressed) return;
  Pressed = false;
  if (rect().contains(event->position().toPoint())) emit Click();
}

void TVrBitmapImage::mouseMoveEvent(QMouseEvent* event) {
  emit MouseMove(event->position().toPoint());
}

}  // namespace sondrix
