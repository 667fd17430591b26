#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <optional>

#include "sondrix/OutputCatalog.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QFileDialog;
class QWidget;

namespace sondrix {

class TFileDialog;
class TImageButton;

// The two paths of the window: the source and target boxes with their labels and pickers, what
// a drop on the window or a box fills in, the target proposed for a source, the layout of the
// next run as the source shows it, and the places remembered for next time. Its controls are
// children of the window, each named for the tests and assistive technology.
class TPathsPanel : public QObject {
  Q_OBJECT

 public:
  // Makes one of the window's image buttons: name, picture and hint.
  using TButtonMaker =
      std::function<TImageButton*(const char* name, int picture, const QString& hint)>;
  // `beforeDialog`: what the window does before a dialog covers it.
  TPathsPanel(QWidget& window, const TButtonMaker& makeButton, std::function<void()> beforeDialog);

  QString SourcePath() const;
  QString TargetPath() const;
  QLineEdit& SourceBox() const { return *SourcePathEdit; }
  QLineEdit& TargetBox() const { return *TargetPathEdit; }
  TImageButton& SourcePicker() const { return *SourceButton; }
  TImageButton& TargetPicker() const { return *TargetButton; }

  // The layout index a conversion started now would get: the one chosen in the source dialog,
  // else the one the source's first line gives.
  int NextRunLayoutIndex() const;
  bool LayoutChosen() const { return ChosenLayoutIndex.has_value(); }
  std::optional<int> ChosenLayout() const { return ChosenLayoutIndex; }
  // The format of the target in the box, by its extension.
  TOutputKind TargetKind() const;
  // The format the user last typed, chose or dropped a target of: a batch's targets take it.
  TOutputKind KeptTargetKind() const { return ChosenTargetKind; }
  // Names the layout of the next run in the source box's hints; `into` is what the run writes.
  void ShowLayout(int layoutIndex, TOutputKind into);
  void ShowNextRunLayout();

  // A source named on the command line, or a recent one: filled in as a whole path.
  void OpenSource(const QString& path);
  void ChooseSource();
  void ChooseTarget();
  // The target box's folder when it names one, else the folder chosen in a dialog, which then
  // fills the target box; empty when the user gives none.
  QString ChooseBatchFolder(const QStringList& sources);

  // During a run the boxes and pickers are off, and nothing is dropped or chosen.
  void SetLocked(bool locked);
  // A run's source and target folder go to the places remembered for next time.
  void RememberRunPlaces() const;
  // The two paths' rows, each 45 pixels high and 11 apart, onto the window's rows; `sourceCorner`
  // goes right of the source's label, over its box. The boxes take the width the window gives.
  void AddRows(QBoxLayout& rows, std::initializer_list<QWidget*> sourceCorner);

  // A drop of local files on `over` (a box, or the window itself).
  bool AcceptsDrop(const QMimeData* dropped) const;
  void Drop(const QMimeData* dropped, QWidget* over);

 signals:
  // Enter in a path box.
  void ConvertRequested();
  // Several files, or a folder: a batch, with the layout the source dialog's file type fixes.
  void BatchRequested(const QStringList& paths, std::optional<int> layoutIndex);
  // What the next run would do changed: its layout or its format; `convertHint` says it.
  void NextRunShown(const QString& convertHint);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls(QWidget& window, const TButtonMaker& makeButton);
  void CreateRecentPlaces(QWidget& window);
  void Describe();
  void Connect();
  // The source path changed by the dialog, a drop or typing.
  void SourceChosen(const QString& path);
  void TargetChosen(const QString& path);
  void ProposeTarget();
  void KeepTargetKind(const QString& path);
  void ShowTargetHint();
  // A drop of several files, or of a folder on anything but the target box, is a batch.
  bool DropStartsBatch(const QMimeData* dropped, QWidget* over) const;

  QWidget& Window;
  std::function<void()> BeforeDialog;
  TImageButton* SourceButton;
  TImageButton* TargetButton;
  QLabel* SourceLabel;
  QLabel* TargetLabel;
  QLineEdit* SourcePathEdit;
  QLineEdit* TargetPathEdit;
  TFileDialog* SourceDialog;
  TFileDialog* TargetDialog;
  QFileDialog* BatchFolderDialog = nullptr;
  QMenu* RecentSourcesMenu;
  bool Locked = false;
  // Set by the source dialog's layout file types; cleared by any other choice of source.
  std::optional<int> ChosenLayoutIndex;
  // The target text last proposed from the source; a target that differs is the user's own.
  QString ProposedTarget;
  // The format of the target the user last typed, chose or dropped: new proposals keep it.
  TOutputKind ChosenTargetKind = OutputFormats().front().Kind;
};

}  // namespace sondrix
