#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QPushButton;

namespace sondrix {

// A file picker that keeps the last chosen name and the number of the chosen file type.
class TFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  TFileDialog(QFileDialog::AcceptMode mode, const QStringList& fileTypes,
              QWidget* parent = nullptr);

  // Shows the picker modally in the folder of `startPath` with its name offered, or, without
  // one, as the user left it with the last chosen name. True when the user chose a file: FileName
  // is then its full path and FilterIndex the number of its file type.
  bool Execute(const QString& startPath = {});

  // A button that chooses the folder selected in the list, or the one shown, instead of files.
  void OfferFolder(const QString& text);
  QPushButton* FolderButton = nullptr;

  // Offers the file type (counted from 1) and its extension for a name typed without one.
  void SelectFileType(int index);

  QString FileName() const { return ChosenName; }
  // Every file chosen, for a picker that takes several; FileName is the first.
  QStringList FileNames() const { return ChosenNames; }
  // Counted from 1; 1 until a file has been chosen.
  int FilterIndex() const { return ChosenType; }

 protected:
  void done(int result) override;

 private:
  QString ChosenName;
  QStringList ChosenNames;
  QString ChosenFolder;  // chosen with the folder button during the last Execute
  int ChosenType = 1;
};

}  // namespace sondrix
