#include "FileDialog.h"

#include <QAbstractItemView>
#include <QCompleter>

namespace sondrix {

TFileDialog::TFileDialog(QFileDialog::AcceptMode mode, const QStringList& fileTypes,
                         QWidget* parent)
    : QFileDialog(parent) {
  // Qt's own dialog behaves the same on every desktop and can be driven by tests.
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(mode);
  // A typed name is taken as it stands: no existence check, no extension added, no overwrite
  // question (the conversion asks before it overwrites).
  setFileMode(QFileDialog::AnyFile);
  setOption(QFileDialog::DontConfirmOverwrite);
  setDefaultSuffix(QString());
  setNameFilters(fileTypes);
  setSizeGripEnabled(true);
}

void TFileDialog::done(int result) {
  // The dialog is kept for the next pick and only hidden, and so would be the name completer's
  // popup: left open after a typed name and Enter, it stayed on screen over the window and took
  // the next click.
  for (QCompleter* completer : findChildren<QCompleter*>()) {
    if (completer->popup() != nullptr) completer->popup()->hide();
  }
  QFileDialog::done(result);
}

bool TFileDialog::Execute() {
  if (!ChosenName.isEmpty()) selectFile(ChosenName);
  if (exec() != QDialog::Accepted || selectedFiles().isEmpty()) return false;
  ChosenName = selectedFiles().constFirst();
  const qsizetype type = nameFilters().indexOf(selectedNameFilter());
  if (type >= 0) ChosenType = static_cast<int>(type) + 1;
  return true;
}

}  // namespace sondrix
