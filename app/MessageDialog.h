#pragma once

#include <QMessageBox>
#include <QString>
#include <string_view>

#include "MessageKind.h"

namespace sondrix {

// A message box that opens centred on the screen rather than on its parent, wide enough for its
// caption; a question's default button is No.
class TMessageDialog : public QMessageBox {
  Q_OBJECT

 public:
  TMessageDialog(const QString& caption, const QString& text, QMessageBox::Icon icon,
                 TMessageButtons buttons, QWidget* parent = nullptr);

  // Modal; a box closed without an answer (title bar, Alt+F4) counts as No.
  TMessageAnswer Ask();

 protected:
  void showEvent(QShowEvent* event) override;

 public:
  // Room beside the caption for the title bar's icon and buttons.
  static constexpr int CaptionMargin = 160;

 private:
  void WidenForCaption();

  QAbstractButton* YesButton = nullptr;
  QAbstractButton* OpenFolderButton = nullptr;
  QAbstractButton* OpenTargetButton = nullptr;
};

// A box text as the window shows it: CR LF, a lone CR and a lone LF each start a new line.
QString MessageBoxText(std::string_view utf8Text);

QString MessageCaption(TMessageKind kind);
QMessageBox::Icon MessageIcon(TMessageKind kind);

// The box a conversion run or the window asks for: caption and icon follow from the kind.
TMessageAnswer ShowMessageDialog(QWidget* parent, std::string_view utf8Text, TMessageKind kind,
                                 TMessageButtons buttons);

}  // namespace sondrix
