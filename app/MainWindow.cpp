#include "MainWindow.h"

#include <sys/stat.h>
#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>

#include "BatchSummaryWindow.h"
#include "DataView.h"
#include "HelpWindow.h"
#include "NamedColours.h"
#include "ProblemMessage.h"
#include "RecentPlaces.h"
#include "ShownText.h"
#include "SondrixApplication.h"
#include "WindowAccessible.h"
#include "WindowTexts.h"
#include "sondrix/BatchTargets.h"
#include "sondrix/FileSystem.h"
#include "sondrix/IoError.h"
#include "sondrix/LayoutCatalog.h"
#include "sondrix/SourceChecker.h"

// The assets are compiled into a static library; this pulls them into every program using it.
static void InitAssets() {
  Q_INIT_RESOURCE(assets);
}

namespace sondrix {

namespace {

constexpr int ClientWidth = 344;
constexpr int ClientHeight = 184;
constexpr int PictureCount = 10;
// Normal pictures of the six image buttons, in ImageButtons() order; the hover picture is the
// next number.
constexpr std::array<int, 6> NormalPictures{0, 0, 2, 4, 6, 8};
// Often enough for the close button and repainting to feel immediate during a long run, rarely
// enough to cost nothing measurable.
constexpr qint64 EventIntervalMs = 50;

QString LayoutText(int layoutIndex) {
  const std::string_view name = LayoutName(layoutIndex);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The source dialog's file types: the first reads the layout from the source, then one per
// layout of the catalog, in its order, fixes that layout.
QStringList SourceFileTypes() {
  QStringList types{TMainWindow::tr("TGM-3M files (*.dat)")};
  for (int layoutIndex = 1; layoutIndex <= LayoutCount(); ++layoutIndex)
    types << TMainWindow::tr("TGM-3M layout %1 files (*.dat)").arg(LayoutText(layoutIndex));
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
    {TOutputKind::OdvSheet, QT_TRANSLATE_NOOP("sondrix::TMainWindow", "ODV Spreadsheet (*.txt)"),
     QT_TRANSLATE_NOOP("sondrix::TMainWindow", "an ODV spreadsheet")},
    {TOutputKind::NetCdf, QT_TRANSLATE_NOOP("sondrix::TMainWindow", "NetCDF (*.nc)"),
     QT_TRANSLATE_NOOP("sondrix::TMainWindow", "NetCDF")},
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
    types << TMainWindow::tr(type.FileType);
  return types;
}

// Every size the asset script draws, so the desktop never scales the icon up.
QIcon ApplicationIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icon/sondrix-%1.png").arg(size));
  return icon;
}

QString FirstDroppedFile(const QMimeData* dropped) {
  if (dropped == nullptr || !dropped->hasUrls() || dropped->urls().isEmpty()) return {};
  const QUrl first = dropped->urls().constFirst();
  return first.isLocalFile() ? first.toLocalFile() : QString();
}

QFont FontOf(const char* family, int pixelSize) {
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(pixelSize);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QByteArray ResourceBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QLabel* CreateLabel(QWidget* parent, const char* name, const QString& text, const QRect& where,
                    const QFont& font) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(font);
  // As wide as its text needs, so that a longer translation is never cut.
  // As the label draws it once its buddy is set: the mnemonic's marker takes no room.
  const int textWidth = label->fontMetrics().size(Qt::TextShowMnemonic, text).width();
  label->setGeometry(where.adjusted(0, 0, std::max(0, textWidth - where.width()), 0));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setAttribute(Qt::WA_NoMousePropagation);
  return label;
}

// The name of the layout whose station record the file's first line is; empty when it is none,
// or the file is no regular file (a pipe's open would wait for a writer).
std::string StationLayoutOfFile(const QString& path) {
  if (!QFileInfo(path).isFile()) return {};
  std::ifstream file(QFile::encodeName(path).toStdString(), std::ios::binary);
  std::string line;
  if (!file || !std::getline(file, line)) return {};
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const TLayoutCatalog& layouts = BuiltInLayouts();
  const int index = layouts.Detect(line);
  if (!layouts.At(index).Layout->IsStationRecord(line)) return {};
  return std::string(layouts.At(index).Description().Name);
}

// The same file by path, or by device and inode (a link, another spelling of the path).
bool SameFile(const QString& first, const QString& second) {
  if (first == second) return true;
  struct stat a {};
  struct stat b {};
  return ::stat(QFile::encodeName(first).constData(), &a) == 0 &&
         ::stat(QFile::encodeName(second).constData(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

QLineEdit* CreateEdit(QWidget* parent, const char* name, const QRect& where) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(where);
  edit->setMaxLength(std::numeric_limits<int>::max());
  edit->setStyleSheet(QStringLiteral(
      "QLineEdit { background-color: rgb(228, 228, 228); border: 1px solid black; "
      "padding-left: 1px; } QLineEdit:focus { border: 2px solid rgb(22, 44, 112); "
      "padding-left: 0px; } QLineEdit:disabled { background-color: rgb(240, 240, 240); "
      "color: gray; border-color: gray; }"));
  edit->setAttribute(Qt::WA_NoMousePropagation);
  return edit;
}

}  // namespace

TMainWindow::TMainWindow(TWindowEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      Environment(std::move(environment)),
      UserFormats(Environment.ReadUserFormats()) {
  static std::once_flag assetsLoaded;
  std::call_once(assetsLoaded, InitAssets);
  InstallWindowAccessibility();

  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Sondrix - 2004"));
  setWindowIcon(ApplicationIcon());
  // The classic look is the default and smallest size; larger, the path boxes and the log grow.
  setMinimumSize(ClientWidth, ClientHeight);
  resize(ClientWidth, ClientHeight);
  setFont(FontOf("MS Sans Serif", 11));
  QPalette white = palette();
  white.setColor(QPalette::Window, colours::White);
  setPalette(white);
  setAutoFillBackground(true);
  setMouseTracking(true);

  setAcceptDrops(true);

  CreateControls();
  ConnectImageButtons();
  ConnectPaths();
  DescribeControls();
  CreateDataViewButton();
  CreateRecentPlaces();
  CreateShortcuts();

  CentreOnDesktop();
  WriteStartLine();
  // The window opens ready for the source path to be typed.
  SourcePathEdit->setFocus();
}

void TMainWindow::CreateControls() {
  ButtonPictures = new TPictureList(this);
  ButtonPictures->setObjectName(QStringLiteral("ButtonPictures"));
  ButtonPictures->LoadNumbered(QStringLiteral(":/pictures/%1.bmp"), PictureCount);

  // Creation order is stacking order: later graphic controls lie over earlier ones, and the edit
  // boxes and the log view over all of them.
  FooterGradient = new TGradient(this);
  FooterGradient->setObjectName(QStringLiteral("FooterGradient"));
  FooterGradient->SetColors(colours::White, colours::Gray);
  FooterGradient->AlignToBottom(17);

  const QFont verdana13 = FontOf("Verdana", 13);
  SourceButton = CreateImageButton("SourceButton", 8, 8, 0,
                                   tr("Specify file: the TGM-3M source (*.dat)"), true);
  SourceLabel =
      CreateLabel(this, "SourceLabel", tr("&Source file"), QRect(64, 13, 70, 16), verdana13);
  TargetLabel =
      CreateLabel(this, "TargetLabel", tr("&Target file"), QRect(64, 69, 68, 16), verdana13);
  TargetButton = CreateImageButton("TargetButton", 8, 64, 0,
                                   tr("Specify file: the ODV spreadsheet to write (*.txt)"), true);

  ProgressLeds = new TLedIndicator(this);
  ProgressLeds->setObjectName(QStringLiteral("ProgressLeds"));
  ProgressLeds->setGeometry(8, 171, 330, 9);
  TLedStyle style;
  style.OuterHighlight = colours::Gray;
  style.InnerHighlight = colours::Silver;
  style.InnerShadow = colours::Silver;
  style.LitTop = colours::Yellow;
  style.LitBottom = colours::Olive;
  style.UnlitTop = colours::SkyBlue;
  style.UnlitBottom = colours::Blue;
  ProgressLeds->SetLedStyle(style);
  // One step per row, against the line count: the row fills as the walk goes, not at a tenth.
  ProgressLeds->SetStep(1);
  ProgressLeds->hide();

  ConvertButton = CreateImageButton("ConvertButton", 8, 120, 2, tr("Convert"), true);
  SettingsButton =
      CreateImageButton("SettingsButton", 233, 120, 4, QStringLiteral("Настройки"), false);
  AboutButton = CreateImageButton("AboutButton", 291, 120, 6, tr("About"), true);
  ExitButton = CreateImageButton("ExitButton", 244, 120, 8, tr("Exit"), false);

  SourcePathEdit = CreateEdit(this, "SourcePathEdit", QRect(64, 32, 273, 19));
  TargetPathEdit = CreateEdit(this, "TargetPathEdit", QRect(64, 88, 273, 19));

  LogView = new QPlainTextEdit(this);
  LogView->setObjectName(QStringLiteral("LogView"));
  LogView->setGeometry(64, 120, 222, 45);
  LogView->setFont(FontOf("Verdana", 9));
  LogView->setReadOnly(true);
  LogView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  LogView->setTabChangesFocus(true);
  LogView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  LogView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LogView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  LogView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // A flat log view keeps its text close to the border.
  LogView->document()->setDocumentMargin(2);
  LogView->setStyleSheet(QStringLiteral(
      "QPlainTextEdit { background-color: rgb(202, 223, 247); border: 1px solid black; }"));
  LogView->setAttribute(Qt::WA_NoMousePropagation);
  LogView->viewport()->setAttribute(Qt::WA_NoMousePropagation);
  // A file dropped on the log pane is meant for the window.
  LogView->setAcceptDrops(false);
  LogView->viewport()->setAcceptDrops(false);

  // Each path, then its picker; Convert; the log; About.
  setTabOrder(SourcePathEdit, SourceButton);
  setTabOrder(SourceButton, TargetPathEdit);
  setTabOrder(TargetPathEdit, TargetButton);
  setTabOrder(TargetButton, ConvertButton);
  setTabOrder(ConvertButton, LogView);
  setTabOrder(LogView, AboutButton);

  SourceDialog = new TFileDialog(QFileDialog::AcceptOpen, SourceFileTypes(), this);
  SourceDialog->setObjectName(QStringLiteral("SourceDialog"));
  SourceDialog->OfferFolder(tr("Convert the whole &folder"));
  TargetDialog = new TFileDialog(QFileDialog::AcceptSave, TargetFileTypes(), this);
  TargetDialog->setObjectName(QStringLiteral("TargetDialog"));

  StopButton = new QPushButton(tr("Stop"), this);
  StopButton->setObjectName(QStringLiteral("StopButton"));
  StopButton->setGeometry(291, 120, 45, 45);
  StopButton->setFont(FontOf("Verdana", 9));
  StopButton->setToolTip(tr("Stop the conversion (Esc); the target is not written"));
  StopButton->hide();
  connect(StopButton, &QPushButton::clicked, this, [this] { StopRun(); });
  StopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  StopShortcut->setEnabled(false);
  connect(StopShortcut, &QShortcut::activated, this, [this] { StopRun(); });

  AttentionPlayer = new TAudioPlayer(this);
  AttentionPlayer->setObjectName(QStringLiteral("AttentionPlayer"));
  AttentionPlayer->SetWave(ResourceBytes(QStringLiteral(":/sounds/attention.wav")));
  SuccessPlayer = new TAudioPlayer(this);
  SuccessPlayer->setObjectName(QStringLiteral("SuccessPlayer"));
  SuccessPlayer->SetWave(ResourceBytes(QStringLiteral(":/sounds/success.wav")));
}

TImageButton* TMainWindow::CreateImageButton(const char* name, int left, int top, int picture,
                                             const QString& hint, bool shown) {
  auto* button = new TImageButton(this);
  button->setObjectName(QString::fromLatin1(name));
  button->move(left, top);
  button->SetBitmapList(ButtonPictures);
  button->SetBitmapIndex(picture);
  button->SetHint(hint);
  button->setVisible(shown);
  // A hidden button is no stop of Tab, nor offered to a screen reader as one that takes focus.
  if (!shown) button->setFocusPolicy(Qt::NoFocus);
  return button;
}

std::array<TImageButton*, 6> TMainWindow::ImageButtons() const {
  return {SourceButton, TargetButton, ConvertButton, SettingsButton, AboutButton, ExitButton};
}

void TMainWindow::ConnectImageButtons() {
  const auto buttons = ImageButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    TImageButton* button = buttons[i];
    const int hover = NormalPictures[i] + 1;
    connect(button, &TImageButton::MouseMove, this,
            [button, hover] { button->SetBitmapIndex(hover); });
  }
  const auto guarded = [this](void (TMainWindow::*handler)()) {
    return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
  };
  connect(SourceButton, &TImageButton::Click, this, guarded(&TMainWindow::SourceButtonClick));
  connect(TargetButton, &TImageButton::Click, this, guarded(&TMainWindow::TargetButtonClick));
  connect(ConvertButton, &TImageButton::Click, this, guarded(&TMainWindow::ConvertButtonClick));
  connect(AboutButton, &TImageButton::Click, this, guarded(&TMainWindow::AboutButtonClick));
  connect(ExitButton, &TImageButton::Click, this, guarded(&TMainWindow::ExitButtonClick));
}

void TMainWindow::ConnectPaths() {
  connect(SourcePathEdit, &QLineEdit::textEdited, this,
          [this](const QString& path) { SourceChosen(path); });
  connect(SourcePathEdit, &QLineEdit::textChanged, this, [this] { ShowNextRunLayout(); });
  connect(TargetPathEdit, &QLineEdit::textChanged, this, [this] { ShowTargetHint(); });
  ConnectTargetKind();
  // Enter in a path box converts, as the Convert button does.
  for (QLineEdit* edit : {SourcePathEdit, TargetPathEdit}) {
    connect(edit, &QLineEdit::returnPressed, this,
            [this] { RunGuarded([this] { ConvertButtonClick(); }); });
  }
  SourcePathEdit->installEventFilter(this);
  TargetPathEdit->installEventFilter(this);
}

// Names for assistive technology; the descriptions repeat what the hints show.
void TMainWindow::DescribeControls() {
  const auto describe = [](QWidget* control, const QString& name, const QString& description) {
    control->setAccessibleName(name);
    if (!description.isEmpty()) control->setAccessibleDescription(description);
  };
  // Alt and the underlined letter go to the box.
  for (auto [label, box] :
       {std::pair{SourceLabel, SourcePathEdit}, {TargetLabel, TargetPathEdit}}) {
    label->setBuddy(box);
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
  }
  // A label's own words: its hint is the box's, which would otherwise be its description too.
  SourceLabel->setAccessibleDescription(tr("Names the source path box"));
  TargetLabel->setAccessibleDescription(tr("Names the target path box"));
  SourcePathEdit->setAccessibleName(tr("Source file"));
  SourcePathEdit->setPlaceholderText(tr("TGM-3M source file (*.dat)"));
  describe(TargetPathEdit, tr("Target file"), tr("Path of the ODV spreadsheet (*.txt) to write"));
  ShowTargetHint();
  describe(SourceButton, tr("Choose source file"), {});
  describe(TargetButton, tr("Choose target file"), {});
  describe(ConvertButton, tr("Convert"), {});
  describe(SettingsButton, tr("Settings"), {});
  describe(AboutButton, tr("About"), {});
  describe(ExitButton, tr("Exit"), {});
  describe(LogView, tr("Log"), tr("Outcomes of the conversions"));
  describe(ProgressLeds, tr("Progress"), tr("Lights from the left as the conversion goes on"));
  describe(StopButton, tr("Stop"), tr("Stops the conversion; the target is not written"));
  ShowNextRunLayout();
}

// The pickers, help and quitting by key, as every desktop program offers them.
void TMainWindow::CreateShortcuts() {
  const auto add = [this](const QKeySequence& keys, const char* name, auto handler) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setObjectName(QString::fromLatin1(name));
    // After the key's own handling: a dialog's loop does not run inside the key press.
    connect(shortcut, &QShortcut::activated, this, [this, handler] {
      QTimer::singleShot(0, this,
                         [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    });
  };
  add(QKeySequence(Qt::CTRL | Qt::Key_O), "SourceShortcut", &TMainWindow::SourceButtonClick);
  add(QKeySequence(Qt::CTRL | Qt::Key_S), "TargetShortcut", &TMainWindow::TargetButtonClick);
  add(QKeySequence(Qt::Key_F1), "HelpShortcut", &TMainWindow::HelpButtonClick);
  add(QKeySequence(Qt::CTRL | Qt::Key_Q), "QuitShortcut", &TMainWindow::ExitButtonClick);
}

// ---- The data view: one button and one shortcut. -------------------------------------------

void TMainWindow::CreateDataViewButton() {
  DataViewButton = new QToolButton(this);
  DataViewButton->setObjectName(QStringLiteral("DataViewButton"));
  DataViewButton->setText(tr("View"));
  DataViewButton->setFont(FontOf("Verdana", 10));
  // Right-aligned with the path boxes and as wide as a translation needs ("Данные").
  const int width = std::max(42, DataViewButton->sizeHint().width());
  DataViewButton->setGeometry(337 - width, 9, width, 19);
  DataViewButton->setToolTip(tr("See the source's stations, profiles and problems (Ctrl+I)"));
  DataViewButton->setAccessibleName(tr("Data view"));
  DataViewButton->setAttribute(Qt::WA_NoMousePropagation);
  // Out of the tab order, which stays the window's own: the keyboard has Ctrl+I.
  DataViewButton->setFocusPolicy(Qt::NoFocus);
  connect(DataViewButton, &QToolButton::clicked, this, [this] { OpenDataView(); });
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
  connect(shortcut, &QShortcut::activated, this, [this] { OpenDataView(); });

  // The manual beside it, F1 from the keyboard; the "?" picture stays About.
  HelpButton = new QToolButton(this);
  HelpButton->setObjectName(QStringLiteral("HelpButton"));
  HelpButton->setText(tr("Help"));
  HelpButton->setFont(DataViewButton->font());
  const int helpWidth = std::max(42, HelpButton->sizeHint().width());
  HelpButton->setGeometry(DataViewButton->x() - 4 - helpWidth, 9, helpWidth, 19);
  HelpButton->setToolTip(tr("The manual of the program (F1)"));
  HelpButton->setAccessibleName(tr("Help"));
  HelpButton->setAttribute(Qt::WA_NoMousePropagation);
  HelpButton->setFocusPolicy(Qt::NoFocus);
  connect(HelpButton, &QToolButton::clicked, this,
          [this] { RunGuarded([this] { HelpButtonClick(); }); });
}

void TMainWindow::HelpButtonClick() {
  if (HelpWindow == nullptr) HelpWindow = new THelpWindow(WindowLanguage(), this);
  HelpWindow->show();
  HelpWindow->raise();
  HelpWindow->activateWindow();
}

void TMainWindow::OpenDataView() {
  if (DataViewWindow == nullptr) {
    DataViewWindow = new TDataView(RunSettings().DecimalSeparator, this);
  }
  const QString source = SourcePathEdit->text();
  if (!source.trimmed().isEmpty() && source != DataViewWindow->SourcePath())
    DataViewWindow->OpenSource(source, ChosenLayoutIndex);
  DataViewWindow->show();
  DataViewWindow->raise();
  DataViewWindow->activateWindow();
}

// ---- End of the data view. ---------------------------------------------------------------------

// ---- Remembered places: the dialogs' folders and the recent sources. ------------------------

void TMainWindow::CreateRecentPlaces() {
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

  RecentSourcesMenu = new QMenu(tr("&Recent sources"), this);
  RecentSourcesMenu->setObjectName(QStringLiteral("RecentSourcesMenu"));
  TRecentPlaces::ServeMenu(RecentSourcesMenu, [this](const QString& path) {
    if (!RunActive()) SourceChosen(path);
  });
  // The box's own menu (right button, the menu key) with the recent sources under it.
  SourcePathEdit->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(SourcePathEdit, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const std::unique_ptr<QMenu> menu(SourcePathEdit->createStandardContextMenu());
    menu->addSeparator();
    menu->addMenu(RecentSourcesMenu);
    menu->exec(SourcePathEdit->mapToGlobal(at));
  });
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
  shortcut->setObjectName(QStringLiteral("RecentSourcesShortcut"));
  connect(shortcut, &QShortcut::activated, this, [this] {
    if (RunActive()) return;
    RecentSourcesMenu->popup(SourcePathEdit->mapToGlobal(QPoint(0, SourcePathEdit->height())));
  });
}

void TMainWindow::RememberRunPlaces() {
  TRecentPlaces places;
  places.RememberSource(SourcePathEdit->text());
  places.RememberTarget(TargetPathEdit->text());
}

// ---- End of remembered places. -----------------------------------------------------------------
// ---- The target's format: kept for the next proposal, named in the convert button's hint. ------

void TMainWindow::ConnectTargetKind() {
  connect(TargetPathEdit, &QLineEdit::textEdited, this,
          [this](const QString& path) { KeepTargetKind(path); });
  // The hint names the format of the target in the box, whoever put it there.
  connect(TargetPathEdit, &QLineEdit::textChanged, this, [this] { ShowNextRunLayout(); });
}

// A target the user typed, chose or dropped: a name of NetCDF's extension makes the proposals
// for the next sources NetCDF, any other name of a file the sheet, as the run would write them.
void TMainWindow::KeepTargetKind(const QString& path) {
  // A batch's folder names no format.
  if (path.isEmpty() || QFileInfo(path).isDir()) return;
  ChosenTargetKind = OutputKindOfTarget(QFile::encodeName(path).toStdString())
                         .value_or(OutputFormats().front().Kind);
}

TOutputKind TMainWindow::NextRunOutputKind() const {
  return RunSettings().Output.value_or(
      OutputKindOfTarget(QFile::encodeName(TargetPathEdit->text()).toStdString())
          .value_or(OutputFormats().front().Kind));
}

// ---- Many files: a batch into one target folder. ----------------------------------------------

namespace {

// The LEDs' scale during a batch: fine enough for any row of LEDs.
constexpr std::int64_t BatchScale = 1'000'000;

QStringList LocalPaths(const QMimeData* dropped) {
  QStringList paths;
  if (dropped == nullptr || !dropped->hasUrls()) return paths;
  for (const QUrl& url : dropped->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

// A source of a batch and the folder under the target folder its target goes to ("" for the
// target folder itself, "a/b" for a file found in the subfolder a/b of a folder given).
struct TBatchSource {
  QString Path;
  QString Subfolder;
};

bool IsTgmName(const QString& name) {
  return name.endsWith(QLatin1String(".dat")) || name.endsWith(QLatin1String(".DAT"));
}

// Every TGM-3M file (*.dat, *.DAT) under `folder`, to the bottom, as `sondrix-convert -r` lists
// them: the names of each folder in byte order, a subfolder where its name falls among them, and
// no symbolic link below the folder followed (a loop of links would never end).
void AddFolderTree(const QString& folder, const QString& subfolder,
                   std::vector<TBatchSource>& sources) {
  QFileInfoList entries = QDir(folder).entryInfoList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
  std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
    return QFile::encodeName(a.fileName()) < QFile::encodeName(b.fileName());
  });
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink()) continue;
    const QString name = entry.fileName();
    if (entry.isDir()) {
      AddFolderTree(entry.absoluteFilePath(),
                    subfolder.isEmpty() ? name : subfolder + QLatin1Char('/') + name, sources);
    } else if (entry.isFile() && IsTgmName(name)) {
      sources.push_back({entry.absoluteFilePath(), subfolder});
    }
  }
}

// Makes the subfolder under the batch's folder a step at a time, never through a symbolic link
// (which would make folders outside it); false when a step is refused or fails.
bool MakeSubfolder(const QString& folder, const QString& subfolder) {
  QString path = folder;
  for (const QString& step : subfolder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    path += QLatin1Char('/') + step;
    const QFileInfo info(path);
    if (info.isSymLink()) return false;
    if (info.isDir()) continue;
    if (info.exists() || !QDir().mkdir(path)) return false;
  }
  return true;
}

// The files a batch converts: each regular file named, and the TGM-3M files of each folder named
// with those of its subfolders; anything else (a pipe, a device) is passed over, since reading it
// could wait for ever.
std::vector<TBatchSource> BatchSources(const QStringList& paths) {
  std::vector<TBatchSource> sources;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (info.isDir()) {
      AddFolderTree(info.absoluteFilePath(), {}, sources);
    } else if (info.isFile()) {
      sources.push_back({info.absoluteFilePath(), {}});
    }
  }
  return sources;
}

std::string Encoded(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace

bool TMainWindow::DropStartsBatch(const QMimeData* dropped, QWidget* over) const {
  const QStringList paths = LocalPaths(dropped);
  return paths.size() > 1 ||
         (paths.size() == 1 && over != TargetPathEdit && QFileInfo(paths.front()).isDir());
}

// The target box's folder when it names one, else the folder chosen in a dialog, which then
// fills the target box; empty when the user gives none.
QString TMainWindow::ChooseBatchFolder(const QStringList& sources) {
  const QString target = TargetPathEdit->text();
  if (!target.isEmpty() && QFileInfo(target).isDir()) return QFileInfo(target).absoluteFilePath();
  if (BatchFolderDialog == nullptr) {
    BatchFolderDialog = new QFileDialog(this, tr("Choose the folder for the target files"));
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
  ShowNormalPictures();
  if (BatchFolderDialog->exec() != QDialog::Accepted ||
      BatchFolderDialog->selectedFiles().isEmpty()) {
    return {};
  }
  const QString folder =
      QFileInfo(BatchFolderDialog->selectedFiles().constFirst()).absoluteFilePath();
  TargetChosen(folder);
  return folder;
}

void TMainWindow::ConvertBatch(const QStringList& paths, std::optional<int> layoutIndex) {
  if (RunActive() || Batch) return;
  const std::vector<TBatchSource> batchSources = BatchSources(paths);
  QStringList sources;
  for (const TBatchSource& source : batchSources)
    sources << source.Path;
  if (sources.isEmpty()) {
    PlayCue(*AttentionPlayer);
    ShowMessageBox(TWindowTexts::NoBatchSources().toStdString(), TMessageKind::Warning,
                   TMessageButtons::Ok);
    return;
  }
  const QString folder = ChooseBatchFolder(sources);
  if (folder.isEmpty()) return;

  // Named and checked as `sondrix-convert -d` does, before any file is touched.
  const std::string_view extension =
      OutputEntry(RunSettings().Output.value_or(ChosenTargetKind)).Extension;
  // A file found in a subfolder goes to the same subfolder under the target folder.
  const auto targetFolder = [&folder](const TBatchSource& source) {
    return source.Subfolder.isEmpty() ? folder : folder + QLatin1Char('/') + source.Subfolder;
  };
  std::vector<TConversionJob> jobs;
  for (const TBatchSource& source : batchSources)
    jobs.push_back({Encoded(source.Path), TargetPathInFolder(Encoded(targetFolder(source)),
                                                             Encoded(source.Path), extension)});
  if (const std::string collision = BatchCollision(jobs).English(); !collision.empty()) {
    PlayCue(*AttentionPlayer);
    ShowMessageBox(
        TWindowTexts::BatchCollision(QFile::decodeName(QByteArray::fromStdString(collision)))
            .toStdString(),
        TMessageKind::Error, TMessageButtons::Ok);
    return;
  }
  TBatchRun batch;
  int existing = 0;
  for (const TConversionJob& job : jobs) {
    const QFileInfo target(QFile::decodeName(QByteArray::fromStdString(job.Target)));
    if (target.exists()) ++existing;
  }
  if (existing > 0) {
    PlayCue(OverwriteQuestion.Cue);
    if (ShowMessageBox(TWindowTexts::BatchOverwriteQuestion(existing, folder).toStdString(),
                       TMessageKind::Confirmation, TMessageButtons::YesNo) != TMessageAnswer::Yes) {
      return;
    }
    batch.Replace = true;
  }
  std::vector<qint64> sizes;
  batch.TotalBytes = 0;
  for (const QString& source : sources) {
    sizes.push_back(QFileInfo(source).size());
    batch.TotalBytes += sizes.back();
  }
  batch.TotalBytes = std::max<qint64>(batch.TotalBytes, 1);
  Batch = batch;

  CloseAfterRun = false;
  const QPointer<QWidget> focused = QApplication::focusWidget();
  LockForRun(true);
  ProgressLeds->SetMaxValue(BatchScale);
  ProgressLeds->SetPosition(0);
  SetProgressVisible(true);
  std::vector<TBatchEntry> entries;
  bool stopped = false;
  // A batch writes only inside its folder, as the command line's does: no symbolic link is
  // followed below it, and a link or a pipe at a target's name is refused.
  TTargetRules rules;
  rules.BatchFolder = Encoded(folder);
  const std::shared_ptr<TFileSystem> files = NewPosixFileSystem(rules);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const TConversionJob& job = jobs[i];
    TBatchEntry entry{
        .Source = sources[static_cast<qsizetype>(i)],
        .Target = QFile::decodeName(QByteArray::fromStdString(job.Target)),
        .LayoutIndex = layoutIndex ? *layoutIndex : DetectSourceLayoutIndex(job.Source)};
    if (stopped || CloseAfterRun) {
      entries.push_back(std::move(entry));
      continue;
    }
    // Made only for a file converted into it; a step refused leaves the run to report the
    // target's folder.
    if (const QString& subfolder = batchSources[i].Subfolder; !subfolder.isEmpty())
      MakeSubfolder(folder, subfolder);
    Batch->FileBytes = sizes[i];
    Batch->FileMax = 0;
    Batch->FilePosition = 0;
    TConversionRun run(RunSettings(), files.get());
    ActiveRun = &run;
    SinceEvents.invalidate();
    TRunOutcome outcome;
    try {
      outcome = run.Run(job.Source, job.Target, entry.LayoutIndex, *this);
    } catch (const TIoError& failure) {
      outcome = run.FailedOutcome(failure);
      outcome.LayoutIndex = entry.LayoutIndex;
    }
    ActiveRun = nullptr;
    stopped = outcome.Kind == TRunOutcomeKind::Stopped;
    // The log pane tells every file, in the log's fixed form.
    const TRunReport report = RunReportOf(outcome, TLogLines::Always);
    if (!report.LogText.empty()) {
      AppendLogLine(LogLineAt(Environment.Clock(),
                              TWindowTexts::LogText(outcome, report.LogText).toStdString()));
    }
    entry.Outcome = std::move(outcome);
    entries.push_back(std::move(entry));
    Batch->DoneBytes += sizes[i];
    ShowBatchProgress();
  }
  Batch.reset();
  LockForRun(false);
  if (focused != nullptr) focused->setFocus();
  HideProgress();
  const bool allConverted = std::all_of(entries.begin(), entries.end(), [](const TBatchEntry& e) {
    return e.Outcome && e.Outcome->Kind == TRunOutcomeKind::Converted;
  });
  PlayCue(allConverted ? *SuccessPlayer : *AttentionPlayer);
  if (CloseAfterRun) {
    close();
    return;
  }
  if (BatchSummary == nullptr) {
    BatchSummary = new TBatchSummaryWindow(this);
    connect(BatchSummary, &TBatchSummaryWindow::OpenInDataView, this,
            [this](const QString& source, int layout) { OpenInDataView(source, layout); });
  }
  BatchSummary->ShowBatch(folder, entries);
}

// One row of LEDs for the whole batch: the sources done, by size, and the share of the current
// one its run has walked.
void TMainWindow::ShowBatchProgress() {
  const TBatchRun& batch = *Batch;
  const double current = batch.FileMax > 0
                             ? static_cast<double>(std::min(batch.FilePosition, batch.FileMax)) /
                                   static_cast<double>(batch.FileMax)
                             : 0.0;
  const double done =
      (static_cast<double>(batch.DoneBytes) + current * static_cast<double>(batch.FileBytes)) /
      static_cast<double>(batch.TotalBytes);
  ProgressLeds->SetPosition(static_cast<std::int64_t>(std::min(done, 1.0) * BatchScale));
  ShowProgressShare();
  LetEventsThrough();
}

void TMainWindow::OpenInDataView(const QString& source, std::optional<int> layoutIndex) {
  if (DataViewWindow == nullptr)
    DataViewWindow = new TDataView(RunSettings().DecimalSeparator, this);
  if (source != DataViewWindow->SourcePath()) DataViewWindow->OpenSource(source, layoutIndex);
  DataViewWindow->show();
  DataViewWindow->raise();
  DataViewWindow->activateWindow();
}

// ---- End of the batch. --------------------------------------------------------------------------

// ---- After a conversion: what was written, and the target to open. ----------------------------

bool OpenWithDesktop(const QUrl& url) {
  return QDesktopServices::openUrl(url);
}

void TMainWindow::ShowConvertedBox(std::string_view text) {
  const QFileInfo target(ConvertedTarget);
  const TMessageAnswer answer =
      ShowMessageBox(text, TMessageKind::Information, TMessageButtons::OkOpen);
  if (answer != TMessageAnswer::OpenFolder && answer != TMessageAnswer::OpenTarget) return;
  const QString path =
      answer == TMessageAnswer::OpenFolder ? target.absolutePath() : target.absoluteFilePath();
  // A desktop without a file manager, or without a program for the file, says no.
  if (!Environment.OpenUrl(QUrl::fromLocalFile(path))) {
    ShowMessageBox(TWindowTexts::CannotOpen(path).toStdString(), TMessageKind::Warning,
                   TMessageButtons::Ok);
  }
}

// ---- End of what was written. ------------------------------------------------------------------

void TMainWindow::WriteStartLine() {
  LogView->setPlainText(TWindowTexts::StartLine() +
                        QString::fromStdString(LogDateTimeText(Environment.Clock())));
}

void TMainWindow::ShowNormalPictures() {
  const auto buttons = ImageButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    buttons[i]->SetBitmapIndex(NormalPictures[i]);
}

// The pointer left the window, or another window took the keyboard (a dialog, the desktop): a
// lit button would stay lit with the pointer far away.
void TMainWindow::leaveEvent(QEvent* event) {
  ShowNormalPictures();
  QWidget::leaveEvent(event);
}

void TMainWindow::mouseMoveEvent(QMouseEvent* event) {
  // Controls keep their moves to themselves, so what reaches the window is over a free area.
  ShowNormalPictures();
  QWidget::mouseMoveEvent(event);
}

void TMainWindow::CentreOnDesktop() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->geometry().center());
  move(frame.topLeft());
}

// Everything right of the pictures keeps its distance to the right edge, the log and the LEDs to
// the bottom; at the default size every control is where the classic window had it.
void TMainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int grownWidth = width() - ClientWidth;
  const int grownHeight = height() - ClientHeight;
  SourcePathEdit->setGeometry(64, 32, 273 + grownWidth, 19);
  TargetPathEdit->setGeometry(64, 88, 273 + grownWidth, 19);
  LogView->setGeometry(64, 120, 222 + grownWidth, 45 + grownHeight);
  AboutButton->move(291 + grownWidth, 120);
  StopButton->move(291 + grownWidth, 120);
  SettingsButton->move(233 + grownWidth, 120);
  ExitButton->move(244 + grownWidth, 120);
  ProgressLeds->setGeometry(8, 171 + grownHeight, 330 + grownWidth, 9);
}

void TMainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The frame's size is known only once the window exists on the screen.
  if (!Shown) CentreOnDesktop();
  Shown = true;
}

void TMainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) UserFormats = Environment.ReadUserFormats();
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) ShowNormalPictures();
  QWidget::changeEvent(event);
}

void TMainWindow::closeEvent(QCloseEvent* event) {
  if (!RunActive()) {
    QWidget::closeEvent(event);
    return;
  }
  event->ignore();
  if (AskingToStop || CloseAfterRun) return;
  AskingToStop = true;
  const TMessageAnswer answer =
      Environment.ShowMessageBox(this, TWindowTexts::StopQuestion().toStdString(),
                                 TMessageKind::Confirmation, TMessageButtons::YesNo);
  AskingToStop = false;
  // The run holds the thread again at once: draw the window over the box's image now.
  repaint();
  if (answer != TMessageAnswer::Yes || ActiveRun == nullptr) return;
  CloseAfterRun = true;
  ActiveRun->RequestStop();
}

bool TMainWindow::AcceptsDrop(const QMimeData* dropped) const {
  return !RunActive() && !FirstDroppedFile(dropped).isEmpty();
}

// Several files, or a folder, are a batch, which starts once the drop is over; one file fills a
// path.
void TMainWindow::DropFiles(const QMimeData* dropped, QWidget* over) {
  if (DropStartsBatch(dropped, over)) {
    QTimer::singleShot(0, this, [this, paths = LocalPaths(dropped)] {
      RunGuarded([this, &paths] { ConvertBatch(paths); });
    });
    return;
  }
  const QString path = FirstDroppedFile(dropped);
  if (over == TargetPathEdit) {
    TargetChosen(path);
  } else {
    SourceChosen(path);
  }
}

void TMainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsDrop(event->mimeData())) event->acceptProposedAction();
}

void TMainWindow::dropEvent(QDropEvent* event) {
  if (!AcceptsDrop(event->mimeData())) return;
  event->acceptProposedAction();
  DropFiles(event->mimeData(), this);
}

bool TMainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Files dropped on an edit box fill its path; plain text is the edit box's own business.
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
    return QWidget::eventFilter(watched, event);
  }
  auto* drop = static_cast<QDropEvent*>(event);
  if (FirstDroppedFile(drop->mimeData()).isEmpty()) return QWidget::eventFilter(watched, event);
  if (!AcceptsDrop(drop->mimeData())) {
    drop->ignore();
    return true;
  }
  drop->acceptProposedAction();
  if (type == QEvent::Drop) DropFiles(drop->mimeData(), qobject_cast<QWidget*>(watched));
  return true;
}

void TMainWindow::OpenSource(const QString& path) {
  if (!path.isEmpty()) SourceChosen(QFileInfo(path).absoluteFilePath());
}

void TMainWindow::OpenSources(const QStringList& paths) {
  if (paths.isEmpty()) return;
  if (paths.size() == 1 && !QFileInfo(paths.front()).isDir()) {
    OpenSource(paths.front());
    return;
  }
  QStringList absolute;
  for (const QString& path : paths)
    absolute << QFileInfo(path).absoluteFilePath();
  QTimer::singleShot(
      0, this, [this, absolute] { RunGuarded([this, &absolute] { ConvertBatch(absolute); }); });
}

void TMainWindow::SourceChosen(const QString& path) {
  // A layout fixed in the dialog belonged to the file chosen there.
  ChosenLayoutIndex.reset();
  if (SourcePathEdit->text() != path) SourcePathEdit->setText(path);
  ProposeTarget();
  ShowNextRunLayout();
}

void TMainWindow::TargetChosen(const QString& path) {
  ProposedTarget.clear();
  TargetPathEdit->setText(path);
  KeepTargetKind(path);
}

// Only an empty target, or one this window proposed, is replaced.
void TMainWindow::ProposeTarget() {
  if (!TargetPathEdit->text().isEmpty() && TargetPathEdit->text() != ProposedTarget) return;
  ProposedTarget = ProposedTargetFor(SourcePathEdit->text(), ChosenTargetKind);
  TargetPathEdit->setText(ProposedTarget);
}

int TMainWindow::NextRunLayoutIndex() const {
  if (ChosenLayoutIndex) return *ChosenLayoutIndex;
  // Only a regular file is opened while the user types: a pipe's open would wait for a writer.
  if (!QFileInfo(SourcePathEdit->text()).isFile()) return Layout511Index;
  return DetectSourceLayoutIndex(QFile::encodeName(SourcePathEdit->text()).toStdString());
}

void TMainWindow::ShowNextRunLayout() {
  ShowLayout(NextRunLayoutIndex());
}

void TMainWindow::ShowLayout(int layoutIndex) {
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
  ConvertButton->SetHint(tr("Convert as layout %1 (%2) into %3")
                             .arg(layout, how, tr(TargetTypeOf(NextRunOutputKind()).Into)));
}

void TMainWindow::ShowTargetHint() {
  const QString path = TargetPathEdit->text();
  const QString description = TargetPathEdit->accessibleDescription();
  TargetPathEdit->setToolTip(path.isEmpty() ? description : path + QLatin1Char('\n') + description);
}

void TMainWindow::SourceButtonClick() {
  if (RunActive()) return;
  ShowNormalPictures();
  if (!SourceDialog->Execute(SourcePathEdit->text())) return;
  if (SourceDialog->FileNames().size() > 1 || QFileInfo(SourceDialog->FileName()).isDir()) {
    ConvertBatch(SourceDialog->FileNames(), LayoutOfFileType(SourceDialog->FilterIndex()));
    return;
  }
  SourceChosen(SourceDialog->FileName());
  ChosenLayoutIndex = LayoutOfFileType(SourceDialog->FilterIndex());
  ShowNextRunLayout();
  // On to the next field: the focus left on the picker made Enter open the dialog again.
  TargetPathEdit->setFocus();
}

void TMainWindow::TargetButtonClick() {
  if (RunActive()) return;
  // Save As starts from the target in the box, else from the proposal for the source.
  const QString target = TargetPathEdit->text().isEmpty()
                             ? ProposedTargetFor(SourcePathEdit->text(), ChosenTargetKind)
                             : TargetPathEdit->text();
  // The file type of the target's format, so that a name typed without an extension keeps it.
  const auto kind = OutputKindOfTarget(QFile::encodeName(target).toStdString());
  TargetDialog->SelectFileType(TargetFileTypeOf(kind.value_or(OutputFormats().front().Kind)));
  ShowNormalPictures();
  if (!TargetDialog->Execute(target)) return;
  TargetChosen(TargetDialog->FileName());
  ConvertButton->setFocus();
}

void TMainWindow::ConvertButtonClick() {
  if (RunActive()) return;
  if (RefuseSameFile(SourcePathEdit->text(), TargetPathEdit->text())) return;
  // Read the source once more, and show and run that very layout.
  const int layoutIndex = NextRunLayoutIndex();
  ShowLayout(layoutIndex);
  RememberRunPlaces();
  TConversionRun run(RunSettings());
  ActiveRun = &run;
  CloseAfterRun = false;
  SinceEvents.invalidate();
  const QPointer<QWidget> focused = QApplication::focusWidget();
  LockForRun(true);
  const auto endRun = qScopeGuard([this, focused] {
    ActiveRun = nullptr;
    LockForRun(false);
    if (focused != nullptr) focused->setFocus();
  });
  const std::string source = QFile::encodeName(SourcePathEdit->text()).toStdString();
  const std::string target = QFile::encodeName(TargetPathEdit->text()).toStdString();
  TRunOutcome outcome;
  try {
    outcome = run.Run(source, target, layoutIndex, *this);
  } catch (const TIoError& failure) {
    // Opening a file failed before the walk: told like a failure inside it, file and cause.
    outcome = run.FailedOutcome(failure);
    outcome.LayoutIndex = layoutIndex;
  }
  // Station lines are not stepped: a finished walk fills the row here, never before.
  if (outcome.Kind == TRunOutcomeKind::Converted) SetProgressPosition(ProgressLeds->MaxValue());
  TRunReport report = RunReportOf(outcome, TLogLines::Always);
  report.BoxText = TWindowTexts::OutcomeBoxText(outcome, ProblemOfWrongLine(outcome)).toStdString();
  report.LogText = TWindowTexts::LogText(outcome, report.LogText).toStdString();
  // Still as part of the run: the window stays locked while the box is open.
  if (outcome.Kind == TRunOutcomeKind::Converted) ConvertedTarget = TargetPathEdit->text();
  PresentRunReport(report, Environment.Clock, *this);
  ConvertedTarget.clear();
  if (CloseAfterRun) {
    // The user asked to close; the stop has been reported.
    ActiveRun = nullptr;
    close();
  }
}

// The checker walks the source with the same decoders and stops at the same line: its account
// says what is wrong there. Read again only after a wrong-format outcome, so a run costs nothing.
QString TMainWindow::ProblemOfWrongLine(const TRunOutcome& outcome) const {
  if (outcome.Kind != TRunOutcomeKind::WrongFormat) return {};
  std::optional<TSourceProblem> first;
  try {
    TSourceChecker checker(RunSettings().DecimalSeparator);
    checker.Check(outcome.SourcePath, outcome.LayoutIndex, [&first](const TSourceProblem& problem) {
      if (!first) first = problem;
    });
  } catch (const TIoError&) {
    return {};
  }
  if (!first || first->Line != outcome.Line) return {};
  return QString::fromStdString(ProblemMessage(*first, WindowLanguage()));
}

bool TMainWindow::RefuseSameFile(const QString& source, const QString& target) {
  if (source.isEmpty() || target.isEmpty() || !SameFile(source, target)) return false;
  PlayCue(*AttentionPlayer);
  ShowMessageBox(TWindowTexts::SameFile(target).toStdString(), TMessageKind::Error,
                 TMessageButtons::Ok);
  return true;
}

void TMainWindow::LockForRun(bool locked) {
  for (QWidget* control :
       {static_cast<QWidget*>(SourcePathEdit), static_cast<QWidget*>(TargetPathEdit),
        static_cast<QWidget*>(SourceButton), static_cast<QWidget*>(TargetButton),
        static_cast<QWidget*>(ConvertButton), static_cast<QWidget*>(AboutButton)}) {
    control->setEnabled(!locked);
  }
  ShownPercent = -1;
  StopButton->setText(tr("Stop"));
  AboutButton->setVisible(!locked);
  StopButton->setVisible(locked);
  StopButton->setEnabled(locked);
  StopShortcut->setEnabled(locked);
  if (locked) StopButton->setFocus();
}

void TMainWindow::StopRun() {
  if (ActiveRun == nullptr) return;
  StopButton->setEnabled(false);
  ActiveRun->RequestStop();
}

// The share of the source's lines walked, in whole percent, on the Stop button and in the LEDs'
// hint; written only when the figure changes, so a step costs nothing otherwise.
void TMainWindow::ShowProgressShare() {
  const std::int64_t maximum = ProgressLeds->MaxValue();
  const int percent = maximum <= 0 ? 0 : static_cast<int>(ProgressLeds->Position() * 100 / maximum);
  if (percent == ShownPercent) return;
  ShownPercent = percent;
  const QString share = QStringLiteral("%1 %").arg(percent);
  ProgressLeds->setToolTip(Batch ? tr("%1 of the files converted").arg(share)
                                 : tr("%1 of the source converted").arg(share));
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent changed(ProgressLeds,
                                        QVariant::fromValue(ProgressLeds->Position()));
    QAccessible::updateAccessibility(&changed);
  }
  if (RunActive()) StopButton->setText(tr("Stop") + QLatin1Char('\n') + share);
}

void TMainWindow::AboutButtonClick() {
  if (RunActive()) return;
  ShowNormalPictures();
  Environment.ShowMessageBox(this, TWindowTexts::About().toStdString(), TMessageKind::Information,
                             TMessageButtons::Ok);
}

void TMainWindow::ExitButtonClick() {
  close();
}

void TMainWindow::LetEventsThrough() {
  if (!RunActive() || (SinceEvents.isValid() && SinceEvents.elapsed() < EventIntervalMs)) return;
  QCoreApplication::processEvents();
  SinceEvents.start();
}

TRunSettings TMainWindow::RunSettings() const {
  // One separator per sheet: the engine's numbers that the locale does not reach (the positions'
  // minutes, the cut cells) keep the point, so a comma for the rest gave rows like
  // "-34,25 ... 15.23" under ru_RU. `sondrix-convert --decimal-separator` still offers it.
  return TRunSettings{};
}

TMessageAnswer TMainWindow::ShowMessageBox(std::string_view text, TMessageKind kind,
                                           TMessageButtons buttons) {
  // Nobody is left to answer: a question counts as No, which leaves an existing target alone.
  if (EndingForSignal)
    return buttons == TMessageButtons::YesNo ? TMessageAnswer::No : TMessageAnswer::Ok;
  // The pointer is on the box now: no button of the window stays lit behind it.
  ShowNormalPictures();
  return Environment.ShowMessageBox(this, text, kind, buttons);
}

void TMainWindow::EndForSignal() {
  EndingForSignal = true;
  // An open box or dialog would hold the run, or keep the program alive, until answered.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != this && window->isVisible() && window->isModal()) window->close();
  }
  if (!RunActive()) {
    close();
    return;
  }
  CloseAfterRun = true;
  ActiveRun->RequestStop();
}

// A cue that cannot sound (no output device, a refused format) is skipped: the outcome is still
// reported by its box, which matters more than the sound announcing it. The reason is written
// once, so a silent machine is explained without a line for every run.
void TMainWindow::PlayCue(TAudioPlayer& player) {
  if (player.Play() || CueFailureReported) return;
  CueFailureReported = true;
  std::fprintf(stderr, "sondrix: a sound cannot be played: %s\n",
               player.LastError().toLocal8Bit().constData());
  std::fflush(stderr);
}

bool TMainWindow::ConfirmOverwrite(const std::string& targetPath) {
  // A batch asked once, before its first file.
  if (Batch) return Batch->Replace;
  PlayCue(OverwriteQuestion.Cue);
  const QString target = QFile::decodeName(QByteArray::fromStdString(targetPath));
  const QString text =
      TWindowTexts::OverwriteQuestion(target, QString::fromStdString(StationLayoutOfFile(target)));
  return ShowMessageBox(text.toStdString(), OverwriteQuestion.Kind, TMessageButtons::YesNo) ==
         TMessageAnswer::Yes;
}

void TMainWindow::HideProgress() {
  SetProgressPosition(0);
  SetProgressVisible(false);
}

void TMainWindow::PlayCue(TCue cue) {
  if (cue == TCue::Attention) PlayCue(*AttentionPlayer);
  if (cue == TCue::Success) PlayCue(*SuccessPlayer);
}

void TMainWindow::ShowBox(std::string_view text, TMessageKind kind) {
  if (!ConvertedTarget.isEmpty() && kind == TMessageKind::Information) {
    ShowConvertedBox(text);
    return;
  }
  ShowMessageBox(text, kind, TMessageButtons::Ok);
}

void TMainWindow::AppendLogLine(std::string_view line) {
  const std::string shown = ShownText(line);  // a line break in a name would forge a line
  LogView->appendPlainText(QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())));
}

void TMainWindow::SetProgressMaxValue(std::int64_t maxValue) {
  if (Batch) {
    Batch->FileMax = maxValue;
    return;
  }
  ProgressLeds->SetMaxValue(maxValue);
}

void TMainWindow::SetProgressVisible(bool visible) {
  ProgressLeds->setVisible(visible);
  // The run holds the event loop, so a shown indicator would otherwise wait for its first step.
  if (visible) ProgressLeds->repaint();
}

void TMainWindow::StepProgress() {
  if (Batch) {
    ++Batch->FilePosition;
    ShowBatchProgress();
    return;
  }
  ProgressLeds->StepIt();
  ShowProgressShare();
  LetEventsThrough();
}

void TMainWindow::StepProgressBy(std::int64_t steps) {
  if (steps <= 0) return;
  if (Batch) {
    Batch->FilePosition += steps;
    ShowBatchProgress();
    return;
  }
  // Each step is clamped to the maximum, so many of them are one step of their sum.
  ProgressLeds->SetPosition(ProgressLeds->Position() + ProgressLeds->Step() * steps);
  ShowProgressShare();
  LetEventsThrough();
}

void TMainWindow::SetProgressPosition(std::int64_t position) {
  if (Batch) {
    Batch->FilePosition = position;
    ShowBatchProgress();
    return;
  }
  ProgressLeds->SetPosition(position);
  ShowProgressShare();
  LetEventsThrough();
}

}  // namespace sondrix
