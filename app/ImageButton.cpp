#include "ImageButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <mutex>

namespace sondrix {

namespace {

const QColor FocusColour(22, 44, 112);
const QColor DisabledWash(255, 255, 255, 160);

// What a screen reader sees of an image button: a push button it can press.
class TImageButtonAccessible : public QAccessibleWidget {
 public:
  explicit TImageButtonAccessible(QWidget* button)
      : QAccessibleWidget(button, QAccessible::Button) {}

  QStringList actionNames() const override { return {pressAction()}; }

  void doAction(const QString& actionName) override {
    if (actionName == pressAction()) emit static_cast<TImageButton*>(widget())->Click();
  }
};

QAccessibleInterface* AccessibleBitmapImage(const QString& className, QObject* object) {
  if (className == QLatin1String(TImageButton::staticMetaObject.className()) &&
      object->isWidgetType()) {
    return new TImageButtonAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

}  // namespace

TImageButton::TImageButton(QWidget* parent) : QWidget(parent) {
  static std::once_flag factoryInstalled;
  std::call_once(factoryInstalled, [] { QAccessible::installFactory(AccessibleBitmapImage); });
  setCursor(Qt::PointingHandCursor);
  // Tab reaches the button, a click does not take the focus away from the edit box being typed.
  setFocusPolicy(Qt::TabFocus);
  setMouseTracking(true);
  // The window resets the hover pictures on moves over its free area only.
  setAttribute(Qt::WA_NoMousePropagation);
  // As large as its picture, wherever a layout puts it.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TImageButton::SetBitmapList(TPictureList* list) {
  List = list;
  FitToPicture();
  update();
}

void TImageButton::SetBitmapIndex(int index) {
  if (index == Index) return;
  Index = index;
  FitToPicture();
  update();
}

void TImageButton::SetHint(const QString& hint) {
  setToolTip(hint);
  setAccessibleDescription(hint);
}

QSize TImageButton::sizeHint() const {
  return List != nullptr ? List->BitmapSize(Index) : QSize();
}

void TImageButton::FitToPicture() {
  const QSize size = sizeHint();
  if (!size.isEmpty()) resize(size);
}

void TImageButton::paintEvent(QPaintEvent*) {
  if (List == nullptr) return;
  QPainter painter(this);
  const QPixmap picture = List->BitmapFor(Index, devicePixelRatioF());
  painter.drawPixmap(QRect(QPoint(0, 0), List->BitmapSize(Index)), picture);
  // A button that does nothing now (during a run) looks faded, as disabled controls do.
  if (!isEnabled()) painter.fillRect(rect(), DisabledWash);
  if (hasFocus()) {
    // Inside the picture's frame, so the button keeps its size.
    painter.setPen(QPen(FocusColour, 1.0, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(4, 4, -5, -5));
  }
}

void TImageButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Pressed = true;
}

void TImageButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !Pressed) return;
  Pressed = false;
  if (rect().contains(event->position().toPoint())) emit Click();
}

void TImageButton::mouseMoveEvent(QMouseEvent* event) {
  emit MouseMove(event->position().toPoint());
}

void TImageButton::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!event->isAutoRepeat()) emit Click();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace sondrix
