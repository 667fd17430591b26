#include "WindowAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>
#include <mutex>

#include "Gradient.h"
#include "LedIndicator.h"
#include "MainWindow.h"

namespace sondrix {

namespace {

class TWindowAccessible : public QAccessibleWidget {
 public:
  explicit TWindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

  int childCount() const override { return static_cast<int>(Shown().size()); }

  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> shown = Shown();
    if (index < 0 || index >= shown.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(shown.at(index));
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    return static_cast<int>(Shown().indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  // Qt lists every child widget, hidden ones too, and screen readers then offer them.
  QList<QWidget*> Shown() const {
    QList<QWidget*> shown;
    for (QObject* object : widget()->children()) {
      auto* control = qobject_cast<QWidget*>(object);
      if (control == nullptr || control->isWindow() || !control->isVisibleTo(widget())) continue;
      if (qobject_cast<TGradient*>(control) != nullptr) continue;
      shown << control;
    }
    return shown;
  }
};

class TLedAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit TLedAccessible(QWidget* leds) : QAccessibleWidget(leds, QAccessible::ProgressBar) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Value) return QAccessibleWidget::text(kind);
    const std::int64_t range = Leds().MaxValue() - Leds().MinValue();
    const std::int64_t done = Leds().Position() - Leds().MinValue();
    return QStringLiteral("%1 %").arg(range <= 0 ? 0 : done * 100 / range);
  }

  QVariant currentValue() const override { return QVariant::fromValue(Leds().Position()); }
  // The run sets the position; a screen reader only reads it.
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return QVariant::fromValue(Leds().MaxValue()); }
  QVariant minimumValue() const override { return QVariant::fromValue(Leds().MinValue()); }
  QVariant minimumStepSize() const override { return QVariant::fromValue(std::int64_t{1}); }

 private:
  const TLedIndicator& Leds() const { return *static_cast<const TLedIndicator*>(widget()); }
};

QAccessibleInterface* AccessibleWindowPart(const QString& className, QObject* object) {
  if (!object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (className == QLatin1String(TMainWindow::staticMetaObject.className())) {
    return new TWindowAccessible(widget);
  }
  if (className == QLatin1String(TLedIndicator::staticMetaObject.className())) {
    return new TLedAccessible(widget);
  }
  return nullptr;
}

}  // namespace

void InstallWindowAccessibility() {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(AccessibleWindowPart); });
}

}  // namespace sondrix
