#include "FileDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileInfo>
#include <QGridLayout>
#include <QPushButton>
#include <QRegularExpression>

namespace sondrix {

namespace {

// "txt" of "ODV Spreadsheet (*.txt)"; empty when the type names no single extension.
QString DefaultSuffixOf(const QStringList& fileTypes) {
  if (fileTypes.isEmpty()) return {};
  static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)"));
  const QRegularExpressionMatch match = pattern.match(fileTypes.constFirst());
  return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

TFileDialog::TFileDialog(QFileDialog::AcceptMode mode, const QStringList& fileTypes,
                         QWidget* parent)
    : QFileDialog(parent) {
  // Qt's own dialog behaves the same on every desktop and can be driven by tests.
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(mode);
  // A source must exist; a target name without an extension gets the first file type's (".txt").
  // No overwrite question here: the conversion asks before it overwrites, naming the file.
  // Several sources chosen at once are converted as a batch.
  setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
  setOption(QFileDialog::DontConfirmOverwrite);
  setDefaultSuffix(mode == QFileDialog::AcceptSave ? DefaultSuffixOf(fileTypes) : QString());
  setNameFilters(fileTypes);
  // The file type chosen gives a name typed without one its extension: ".nc" for NetCDF.
  if (mode == QFileDialog::AcceptSave) {
    connect(this, &QFileDialog::filterSelected, this,
            [this](const QString& type) { setDefaultSuffix(DefaultSuffixOf({type})); });
  }
  setSizeGripEnabled(true);
}

void TFileDialog::OfferFolder(const QString& text) {
  FolderButton = new QPushButton(text, this);
  FolderButton->setObjectName(QStringLiteral("FolderButton"));
  connect(FolderButton, &QPushButton::clicked, this, [this] {
    // The folder chosen in the list, else the one shown.
    QString folder = directory().absolutePath();
    const QStringList selected = selectedFiles();
    if (!selected.isEmpty() && QFileInfo(selected.constFirst()).isDir())
      folder = QFileInfo(selected.constFirst()).absoluteFilePath();
    ChosenFolder = folder;
    QDialog::done(QDialog::Accepted);
  });
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(FolderButton, grid->rowCount(), 0, 1, grid->columnCount());
}

void TFileDialog::SelectFileType(int index) {
  if (index < 1 || index > nameFilters().size()) return;
  const QString type = nameFilters().at(index - 1);
  selectNameFilter(type);
  if (acceptMode() == QFileDialog::AcceptSave) setDefaultSuffix(DefaultSuffixOf({type}));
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

bool TFileDialog::Execute(const QString& startPath) {
  // Where the file in the box is, else where the user last was, with its name offered.
  const QString offered = startPath.isEmpty() ? ChosenName : startPath;
  if (!offered.isEmpty()) {
    const QFileInfo info(offered);
    if (info.absoluteDir().exists()) setDirectory(info.absolutePath());
    selectFile(info.fileName());
  }
  ChosenFolder.clear();
  if (exec() != QDialog::Accepted) return false;
  if (!ChosenFolder.isEmpty()) {
    ChosenNames = {ChosenFolder};
  } else if (selectedFiles().isEmpty()) {
    return false;
  } else {
    ChosenNames = selectedFiles();
  }
  ChosenName = ChosenNames.constFirst();
  const qsizetype type = nameFilters().indexOf(selectedNameFilter());
  if (type >= 0) ChosenType = static_cast<int>(type) + 1;
  return true;
}

}  // namespace sondrix
