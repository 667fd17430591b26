#include "MessageDialog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace sondrix {

TMessageDialog::TMessageDialog(const QString& caption, const QString& text, QMessageBox::Icon icon,
                               TMessageButtons buttons, QWidget* parent)
    : QMessageBox(parent) {
  setWindowTitle(caption);
  setIcon(icon);
  setTextFormat(Qt::PlainText);
  setText(text);
  if (buttons == TMessageButtons::YesNo) {
    YesButton = addButton(tr("&Yes"), QMessageBox::YesRole);
    QPushButton* no = addButton(tr("&No"), QMessageBox::NoRole);
    // Enter alone must never destroy anything: every question of the program is one whose Yes
    // replaces, removes or stops something.
    setDefaultButton(no);
    setEscapeButton(no);
  } else {
    if (buttons == TMessageButtons::OkOpen) {
      OpenFolderButton = addButton(tr("Open &folder"), QMessageBox::ActionRole);
      OpenTargetButton = addButton(tr("Open &target"), QMessageBox::ActionRole);
      OpenFolderButton->setAccessibleDescription(
          tr("Shows the target's folder in the file manager"));
      OpenTargetButton->setAccessibleDescription(
          tr("Opens the target with the desktop's program for it"));
    }
    QPushButton* ok = addButton(tr("OK"), QMessageBox::AcceptRole);
    setDefaultButton(ok);
    setEscapeButton(ok);
  }
}

TMessageAnswer TMessageDialog::Ask() {
  exec();
  if (OpenFolderButton != nullptr && clickedButton() == OpenFolderButton)
    return TMessageAnswer::OpenFolder;
  if (OpenTargetButton != nullptr && clickedButton() == OpenTargetButton)
    return TMessageAnswer::OpenTarget;
  if (YesButton == nullptr) return TMessageAnswer::Ok;
  return clickedButton() == YesButton ? TMessageAnswer::Yes : TMessageAnswer::No;
}

void TMessageDialog::showEvent(QShowEvent* event) {
  // QMessageBox settles its size here; only then can the box be centred.
  QMessageBox::showEvent(event);
  WidenForCaption();
  const QScreen* screen =
      parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect box = frameGeometry();
  box.moveCenter(screen->availableGeometry().center());
  move(box.topLeft());
}

// A narrow box had the window manager cut its caption ("So…ix"): the box is made wide enough for
// the caption in the title bar's font (taken as the application's, a little larger) beside the
// frame's icon and buttons.
void TMessageDialog::WidenForCaption() {
  QFont titleFont = font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
  const int needed = QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + CaptionMargin;
  if (width() >= needed) return;
  setFixedWidth(needed);
}

QString MessageBoxText(std::string_view utf8Text) {
  QString text = QString::fromUtf8(utf8Text.data(), static_cast<qsizetype>(utf8Text.size()));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

QString MessageCaption(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::Warning:
      return TMessageDialog::tr("Warning");
    case TMessageKind::Error:
      return TMessageDialog::tr("Error");
    case TMessageKind::Information:
      return TMessageDialog::tr("Information");
    case TMessageKind::Confirmation:
      return TMessageDialog::tr("Confirm");
  }
  return {};
}

QMessageBox::Icon MessageIcon(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::Warning:
      return QMessageBox::Warning;
    case TMessageKind::Error:
      return QMessageBox::Critical;
    case TMessageKind::Information:
      return QMessageBox::Information;
    case TMessageKind::Confirmation:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

TMessageAnswer ShowMessageDialog(QWidget* parent, std::string_view utf8Text, TMessageKind kind,
                                 TMessageButtons buttons) {
  TMessageDialog box(MessageCaption(kind), MessageBoxText(utf8Text), MessageIcon(kind), buttons,
                     parent);
  return box.Ask();
}

}  // namespace sondrix
