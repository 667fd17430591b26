#include "PathsPanel.h"

#include <QBoxLayout>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "FileDialog.h"
#include "ImageButton.h"
#include "RecentPlaces.h"
#include "WindowFont.h"
#include "sondrix/LayoutCatalog.h"

namespace sondrix {

namespace {

QString LayoutText(int layoutIndex) {
  const std::string_view name = LayoutName(layoutIndex);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The source dialog's file types: the first reads the layout from the source, then one per
// layout of the catalog, in its order, fixes that layout.
QStringList SourceFileTypes() {
  QStringList types{TPathsPanel::tr("TGM-3M files (*.dat)")};
  for (int layoutIndex = 1; layoutIndex <= LayoutCount(); ++layoutIndex)
    types << TPathsPanel::tr("TGM-3M layout %1 files (*.dat)").arg(LayoutText(layoutIndex));
  return types;
}

// The layout a source dialog file type fixes (types count from 1); none for the first type.
std::optional<int> LayoutOfFileType(int filterIndex) {
  if (filterIndex < 2 || filterIndex - 1 > LayoutCount()) return std::nullopt;
  return filterIndex - 1;
}

// The target proposed for a source: its path with the extension of the target format (".txt",
// ".nc"); none for a folder.
QString ProposedTargetFor(const QString& source, TOutputKind kind) {
  const QString name = QFileInfo(source).fileName();
  if (name.trimmed().isEmpty()) return {};
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > 0 ? name.left(dot) : name;
  const QString folder = source.left(source.size() - name.size());
  const std::string_view extension = OutputEntry(kind).Extension;
  return folder + stem +
         QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size()));
}

// The window's words for each target format of the engine's catalog: the target dialog's file
// type and what the convert button's hint converts into.
struct TTargetType {
  TOutputKind Kind;
  const char* FileType;
  const char* Into;
};
constexpr std::array<TTargetType, 2> TargetTypes{{
    {TOutputKind::OdvSheet, QT_TRANSLATE_NOOP("sondrix::TPathsPanel", "ODV Spreadsheet (*.txt)"),
     QT_TRANSLATE_NOOP("sondrix::TPathsPanel", "an ODV spreadsheet")},
    {TOutputKind::NetCdf, QT_TRANSLATE_NOOP("sondrix::TPathsPanel", "NetCDF (*.nc)"),
     QT_TRANSLATE_NOOP("sondrix::TPathsPanel", "NetCDF")},
}};

const TTargetType& TargetTypeOf(TOutputKind kind) {
  for (const TTargetType& type : TargetTypes) {
    if (type.Kind == kind) return type;
  }
  return TargetTypes.front();
}

// The target dialog's file type of a format, counted from 1.
int TargetFileTypeOf(TOutputKind kind) {
  for (std::size_t i = 0; i < TargetTypes.size(); ++i) {
    if (TargetTypes[i].Kind == kind) return static_cast<int>(i) + 1;
  }
  return 1;
}

QStringList TargetFileTypes() {
  QStringList types;
  for (const TTargetType& type : TargetTypes)
    types << TPathsPanel::tr(type.FileType);
  return types;
}

QString FirstDroppedFile(const QMimeData* dropped) {
  if (dropped == nullptr || !dropped->hasUrls() || dropped->urls().isEmpty()) return {};
  const QUrl first = dropped->urls().constFirst();
  return first.isLocalFile() ? first.toLocalFile() : QString();
}

QStringList LocalPaths(const QMimeData* dropped) {
  QStringList paths;
  if (dropped == nullptr || !dropped->hasUrls()) return paths;
  for (const QUrl& url : dropped->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

// A path's row as the classic window drew it: 45 pixels high, the label 5 below its top and the
// box 24 below it, right of the picker.
constexpr int RowSpacing = 11;
constexpr int LabelHeight = 16;
constexpr int BoxHeight = 19;
// The label's line: as high as the small buttons one pixel below the row's top, the label at
// its bottom.
constexpr int HeadingHeight = 20;
constexpr int HeadingToBox = 3;

// `classicWidth`: the classic window's; wider where the text needs it, so that a longer
// translation is never cut.
QLabel* CreateLabel(QWidget& parent, const char* name, const QString& text, int classicWidth) {
  auto* label = new QLabel(text, &parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(WindowFont("Verdana", 13));
  label->setMinimumWidth(classicWidth);
  label->setFixedHeight(LabelHeight);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setAttribute(Qt::WA_NoMousePropagation);
  return label;
}

QLineEdit* CreateEdit(QWidget& parent, const char* name) {
  auto* edit = new QLineEdit(&parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setFixedHeight(BoxHeight);
  edit->setMaxLength(std::numeric_limits<int>::max());
  edit->setStyleSheet(QStringLiteral(
      "QLineEdit { background-color: rgb(228, 228, 228); border: 1px solid black; "
      "padding-left: 1px; } QLineEdit:focus { border: 2px solid rgb(22, 44, 112); "
      "padding-left: 0px; } QLineEdit:disabled { background-color: rgb(240, 240, 240); "
      "color: gray; border-color: gray; }"));
  edit->setAttribute(Qt::WA_NoMousePropagation);
  return edit;
}

QHBoxLayout* PathRow(TImageButton& picker, QLabel& label, QLineEdit& box,
                     std::initializer_list<QWidget*> corner) {
  auto* heading = new QHBoxLayout;
  heading->setSpacing(4);
  heading->addStrut(HeadingHeight);
  heading->addWidget(&label, 0, Qt::AlignLeft | Qt::AlignBottom);
  heading->addStretch(1);
  for (QWidget* widget : corner)
    heading->addWidget(widget, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(HeadingToBox);
  // One pixel past the run's row on the right, as the classic boxes reached.
  column->setContentsMargins(0, 1, 1, 2);
  column->addLayout(heading);
  column->addWidget(&box);
  auto* row = new QHBoxLayout;
  row->setSpacing(RowSpacing);
  row->addWidget(&picker, 0, Qt::AlignTop);
  row->addLayout(column, 1);
  return row;
}

}  // namespace

TPathsPanel::TPathsPanel(QWidget& window, const TButtonMaker& makeButton,
                         std::function<void()> beforeDialog)
    : QObject(&window), Window(window), BeforeDialog(std::move(beforeDialog)) {
  setObjectName(QStringLiteral("PathsPanel"));
  CreateControls(window, makeButton);
  Connect();
  Describe();
  CreateRecentPlaces(window);
}

void TPathsPanel::CreateControls(QWidget& window, const TButtonMaker& makeButton) {
  // Each path's row: its picker, its label and its box.
  SourceButton = makeButton("SourceButton", 0, tr("Specify file: the TGM-3M source (*.dat)"));
  SourceLabel = CreateLabel(window, "SourceLabel", tr("&Source file"), 70);
  SourcePathEdit = CreateEdit(window, "SourcePathEdit");
  TargetButton =
      makeButton("TargetButton", 0, tr("Specify file: the ODV spreadsheet to write (*.txt)"));
  TargetLabel = CreateLabel(window, "TargetLabel", tr("&Target file"), 68);
  TargetPathEdit = CreateEdit(window, "TargetPathEdit");

  SourceDialog = new TFileDialog(QFileDialog::AcceptOpen, SourceFileTypes(), &window);
  SourceDialog->setObjectName(QStringLiteral("SourceDialog"));
  SourceDialog->OfferFolder(tr("Convert the whole &folder"));
  TargetDialog = new TFileDialog(QFileDialog::AcceptSave, TargetFileTypes(), &window);
  TargetDialog->setObjectName(QStringLiteral("TargetDialog"));
}

void TPathsPanel::Connect() {
  connect(SourcePathEdit, &QLineEdit::textEdited, this,
          [this](const QString& path) { SourceChosen(path); });
  connect(SourcePathEdit, &QLineEdit::textChanged, this, [this] { ShowNextRunLayout(); });
  connect(TargetPathEdit, &QLineEdit::textChanged, this, [this] { ShowTargetHint(); });
  connect(TargetPathEdit, &QLineEdit::textEdited, this,
          [this](const QString& path) { KeepTargetKind(path); });
  // The hint names the format of the target in the box, whoever put it there.
  connect(TargetPathEdit, &QLineEdit::textChanged, this, [this] { ShowNextRunLayout(); });
  // Enter in a path box converts, as the Convert button does.
  for (QLineEdit* edit : {SourcePathEdit, TargetPathEdit})
    connect(edit, &QLineEdit::returnPressed, this, &TPathsPanel::ConvertRequested);
  SourcePathEdit->installEventFilter(this);
  TargetPathEdit->installEventFilter(this);
}

// Names for assistive technology; the descriptions repeat what the hints show.
void TPathsPanel::Describe() {
  // Alt and the underlined letter go to the box.
  for (auto [label, box] : {std::pair{SourceLabel, SourcePathEdit}, {TargetLabel, TargetPathEdit}})
    label->setBuddy(box);
  // A label's own words: its hint is the box's, which would otherwise be its description too.
  SourceLabel->setAccessibleDescription(tr("Names the source path box"));
  TargetLabel->setAccessibleDescription(tr("Names the target path box"));
  SourcePathEdit->setAccessibleName(tr("Source file"));
  SourcePathEdit->setPlaceholderText(tr("TGM-3M source file (*.dat)"));
  TargetPathEdit->setAccessibleName(tr("Target file"));
  TargetPathEdit->setAccessibleDescription(tr("Path of the ODV spreadsheet (*.txt) to write"));
  ShowTargetHint();
  SourceButton->setAccessibleName(tr("Choose source file"));
  TargetButton->setAccessibleName(tr("Choose target file"));
}

// ---- Remembered places: the dialogs' folders and the recent sources. ------------------------

void TPathsPanel::CreateRecentPlaces(QWidget& window) {
  const TRecentPlaces places;
  // A dialog opened with nothing in its box starts where the last file was chosen or converted.
  if (const QString folder = places.SourceFolder(); !folder.isEmpty())
    SourceDialog->setDirectory(folder);
  if (const QString folder = places.TargetFolder(); !folder.isEmpty())
    TargetDialog->setDirectory(folder);
  connect(SourceDialog, &QFileDialog::filesSelected, this, [](const QStringList& files) {
    if (!files.isEmpty()) TRecentPlaces().RememberSource(files.constFirst());
  });
  connect(TargetDialog, &QFileDialog::filesSelected, this, [](const QStringList& files) {
    if (!files.isEmpty()) TRecentPlaces().RememberTarget(files.constFirst());
  });

  RecentSourcesMenu = new QMenu(tr("&Recent sources"), &window);
  RecentSourcesMenu->setObjectName(QStringLiteral("RecentSourcesMenu"));
  TRecentPlaces::ServeMenu(RecentSourcesMenu, [this](const QString& path) {
    if (!Locked) SourceChosen(path);
  });
  // The box's own menu (right button, the menu key) with the recent sources under it.
  SourcePathEdit->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(SourcePathEdit, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const std::unique_ptr<QMenu> menu(SourcePathEdit->createStandardContextMenu());
    menu->addSeparator();
    menu->addMenu(RecentSourcesMenu);
    menu->exec(SourcePathEdit->mapToGlobal(at));
  });
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), &window);
  shortcut->setObjectName(QStringLiteral("RecentSourcesShortcut"));
  connect(shortcut, &QShortcut::activated, this, [this] {
    if (Locked) return;
    RecentSourcesMenu->popup(SourcePathEdit->mapToGlobal(QPoint(0, SourcePathEdit->height())));
  });
}

void TPathsPanel::RememberRunPlaces() const {
  TRecentPlaces places;
  places.RememberSource(SourcePathEdit->text());
  places.RememberTarget(TargetPathEdit->text());
}

// ---- The paths and what follows from them. ----------------------------------------------------

QString TPathsPanel::SourcePath() const {
  return SourcePathEdit->text();
}

QString TPathsPanel::TargetPath() const {
  return TargetPathEdit->text();
}

void TPathsPanel::OpenSource(const QString& path) {
  if (!path.isEmpty()) SourceChosen(QFileInfo(path).absoluteFilePath());
}

void TPathsPanel::SourceChosen(const QString& path) {
  // A layout fixed in the dialog belonged to the file chosen there.
  ChosenLayoutIndex.reset();
  if (SourcePathEdit->text() != path) SourcePathEdit->setText(path);
  ProposeTarget();
  ShowNextRunLayout();
}

void TPathsPanel::TargetChosen(const QString& path) {
  ProposedTarget.clear();
  TargetPathEdit->setText(path);
  KeepTargetKind(path);
}

// Only an empty target, or one this window proposed, is replaced.
void TPathsPanel::ProposeTarget() {
  if (!TargetPathEdit->text().isEmpty() && TargetPathEdit->text() != ProposedTarget) return;
  ProposedTarget = ProposedTargetFor(SourcePathEdit->text(), ChosenTargetKind);
  TargetPathEdit->setText(ProposedTarget);
}

// A target the user typed, chose or dropped: a name of NetCDF's extension makes the proposals
// for the next sources NetCDF, any other name of a file the sheet, as the run would write them.
void TPathsPanel::KeepTargetKind(const QString& path) {
  // A batch's folder names no format.
  if (path.isEmpty() || QFileInfo(path).isDir()) return;
  ChosenTargetKind = OutputKindOfTarget(QFile::encodeName(path).toStdString())
                         .value_or(OutputFormats().front().Kind);
}

TOutputKind TPathsPanel::TargetKind() const {
  return OutputKindOfTarget(QFile::encodeName(TargetPathEdit->text()).toStdString())
      .value_or(OutputFormats().front().Kind);
}

int TPathsPanel::NextRunLayoutIndex() const {
  if (ChosenLayoutIndex) return *ChosenLayoutIndex;
  // Only a regular file is opened while the user types: a pipe's open would wait for a writer.
  if (!QFileInfo(SourcePathEdit->text()).isFile()) return Layout511Index;
  return DetectSourceLayoutIndex(QFile::encodeName(SourcePathEdit->text()).toStdString());
}

void TPathsPanel::ShowNextRunLayout() {
  ShowLayout(NextRunLayoutIndex(), TargetKind());
}

void TPathsPanel::ShowLayout(int layoutIndex, TOutputKind into) {
  const QString layout = LayoutText(layoutIndex);
  const QString how = LayoutChosen() ? tr("chosen in the source dialog; its first file type "
                                          "reads the layout from the file again")
                                     : tr("read from the source file's first line");
  const QString source = tr("Source file, layout %1 (%2)").arg(layout, how);
  // The whole path first: a long one does not fit the box.
  const QString path = SourcePathEdit->text();
  SourcePathEdit->setToolTip(path.isEmpty() ? source : path + QLatin1Char('\n') + source);
  SourcePathEdit->setAccessibleDescription(source);
  SourceLabel->setToolTip(source);
  emit NextRunShown(
      tr("Convert as layout %1 (%2) into %3").arg(layout, how, tr(TargetTypeOf(into).Into)));
}

void TPathsPanel::ShowTargetHint() {
  const QString path = TargetPathEdit->text();
  const QString description = TargetPathEdit->accessibleDescription();
  TargetPathEdit->setToolTip(path.isEmpty() ? description : path + QLatin1Char('\n') + description);
}

// ---- The pickers. -----------------------------------------------------------------------------

void TPathsPanel::ChooseSource() {
  if (Locked) return;
  BeforeDialog();
  if (!SourceDialog->Execute(SourcePathEdit->text())) return;
  if (SourceDialog->FileNames().size() > 1 || QFileInfo(SourceDialog->FileName()).isDir()) {
    emit BatchRequested(SourceDialog->FileNames(), LayoutOfFileType(SourceDialog->FilterIndex()));
    return;
  }
  SourceChosen(SourceDialog->FileName());
  ChosenLayoutIndex = LayoutOfFileType(SourceDialog->FilterIndex());
  ShowNextRunLayout();
  // On to the next field: the focus left on the picker made Enter open the dialog again.
  TargetPathEdit->setFocus();
}

void TPathsPanel::ChooseTarget() {
  if (Locked) return;
  // Save As starts from the target in the box, else from the proposal for the source.
  const QString target = TargetPathEdit->text().isEmpty()
                             ? ProposedTargetFor(SourcePathEdit->text(), ChosenTargetKind)
                             : TargetPathEdit->text();
  // The file type of the target's format, so that a name typed without an extension keeps it.
  const auto kind = OutputKindOfTarget(QFile::encodeName(target).toStdString());
  TargetDialog->SelectFileType(TargetFileTypeOf(kind.value_or(OutputFormats().front().Kind)));
  BeforeDialog();
  if (!TargetDialog->Execute(target)) return;
  TargetChosen(TargetDialog->FileName());
  if (QWidget* convert = Window.findChild<QWidget*>(QStringLiteral("ConvertButton")))
    convert->setFocus();
}

QString TPathsPanel::ChooseBatchFolder(const QStringList& sources) {
  const QString target = TargetPathEdit->text();
  if (!target.isEmpty() && QFileInfo(target).isDir()) return QFileInfo(target).absoluteFilePath();
  if (BatchFolderDialog == nullptr) {
    BatchFolderDialog = new QFileDialog(&Window, tr("Choose the folder for the target files"));
    BatchFolderDialog->setObjectName(QStringLiteral("BatchFolderDialog"));
    BatchFolderDialog->setOption(QFileDialog::DontUseNativeDialog);
    BatchFolderDialog->setFileMode(QFileDialog::Directory);
    BatchFolderDialog->setOption(QFileDialog::ShowDirsOnly);
    BatchFolderDialog->setAcceptMode(QFileDialog::AcceptOpen);
  }
  const QString start = !target.isEmpty() && QFileInfo(QFileInfo(target).absolutePath()).isDir()
                            ? QFileInfo(target).absolutePath()
                            : QFileInfo(sources.front()).absolutePath();
  BatchFolderDialog->setDirectory(start);
  BeforeDialog();
  if (BatchFolderDialog->exec() != QDialog::Accepted ||
      BatchFolderDialog->selectedFiles().isEmpty()) {
    return {};
  }
  const QString folder =
      QFileInfo(BatchFolderDialog->selectedFiles().constFirst()).absoluteFilePath();
  TargetChosen(folder);
  return folder;
}

void TPathsPanel::SetLocked(bool locked) {
  Locked = locked;
  for (QWidget* control :
       {static_cast<QWidget*>(SourcePathEdit), static_cast<QWidget*>(TargetPathEdit),
        static_cast<QWidget*>(SourceButton), static_cast<QWidget*>(TargetButton)})
    control->setEnabled(!locked);
}

void TPathsPanel::AddRows(QBoxLayout& rows, std::initializer_list<QWidget*> sourceCorner) {
  rows.addLayout(PathRow(*SourceButton, *SourceLabel, *SourcePathEdit, sourceCorner));
  rows.addSpacing(RowSpacing);
  rows.addLayout(PathRow(*TargetButton, *TargetLabel, *TargetPathEdit, {}));
}

// ---- Drops. -----------------------------------------------------------------------------------

bool TPathsPanel::AcceptsDrop(const QMimeData* dropped) const {
  return !Locked && !FirstDroppedFile(dropped).isEmpty();
}

bool TPathsPanel::DropStartsBatch(const QMimeData* dropped, QWidget* over) const {
  const QStringList paths = LocalPaths(dropped);
  return paths.size() > 1 ||
         (paths.size() == 1 && over != TargetPathEdit && QFileInfo(paths.front()).isDir());
}

// Several files, or a folder, are a batch, which starts once the drop is over; one file fills a
// path.
void TPathsPanel::Drop(const QMimeData* dropped, QWidget* over) {
  if (DropStartsBatch(dropped, over)) {
    QTimer::singleShot(
        0, this, [this, paths = LocalPaths(dropped)] { emit BatchRequested(paths, std::nullopt); });
    return;
  }
  const QString path = FirstDroppedFile(dropped);
  if (over == TargetPathEdit) {
    TargetChosen(path);
  } else {
    SourceChosen(path);
  }
}

bool TPathsPanel::eventFilter(QObject* watched, QEvent* event) {
  // Files dropped on an edit box fill its path; plain text is the edit box's own business.
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
    return QObject::eventFilter(watched, event);
  }
  auto* drop = static_cast<QDropEvent*>(event);
  if (FirstDroppedFile(drop->mimeData()).isEmpty()) return QObject::eventFilter(watched, event);
  if (!AcceptsDrop(drop->mimeData())) {
    drop->ignore();
    return true;
  }
  drop->acceptProposedAction();
  if (type == QEvent::Drop) Drop(drop->mimeData(), qobject_cast<QWidget*>(watched));
  return true;
}

}  // namespace sondrix
