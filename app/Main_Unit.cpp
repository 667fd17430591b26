#include "Main_Unit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>
#include <limits>
#include <mutex>

#include "LayoutCatalog.h"
#include "NamedColours.h"
#include "SondrixApplication.h"

// The assets are compiled into a static library; this pulls them into every program using it.
static void InitAssets() {
  Q_INIT_RESOURCE(assets);
}

namespace sondrix {

namespace {

constexpr int ClientWidth = 344;
constexpr int ClientHeight = 184;
constexpr int PictureCount = 10;
// Normal pictures of VrBitmapImage1 to 6; the hover picture is the next number.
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
  QStringList types{QStringLiteral("TGM-3M files (*.dat)")};
  for (int layoutIndex = 1; layoutIndex <= LayoutCount(); ++layoutIndex)
    types << QStringLiteral("TGM-3M layout %1 files (*.dat)").arg(LayoutText(layoutIndex));
  return types;
}

// The layout a source dialog file type fixes (types count from 1); none for the first type.
std::optional<int> LayoutOfFileType(int filterIndex) {
  if (filterIndex < 2 || filterIndex - 1 > LayoutCount()) return std::nullopt;
  return filterIndex - 1;
}

// The target proposed for a source: its path with the extension ".txt"; none for a folder.
QString ProposedTargetFor(const QString& source) {
  const QString name = QFileInfo(source).fileName();
  if (name.trimmed().isEmpty()) return {};
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > 0 ? name.left(dot) : name;
  const QString folder = source.left(source.size() - name.size());
  return folder + stem + QStringLiteral(".txt");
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
  label->setGeometry(where);
  label->setFont(font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setAttribute(Qt::WA_NoMousePropagation);
  return label;
}

QLineEdit* CreateEdit(QWidget* parent, const char* name, const QRect& where) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(where);
  edit->setMaxLength(std::numeric_limits<int>::max());
  edit->setStyleSheet(
      QStringLiteral("QLineEdit { background-color: rgb(228, 228, 228); border: 1px solid black; "
                     "padding-left: 1px; }"));
  edit->setAttribute(Qt::WA_NoMousePropagation);
  return edit;
}

}  // namespace

TForm1::TForm1(TFormEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      Environment(std::move(environment)),
      UserFormats(Environment.ReadUserFormats()) {
  static std::once_flag assetsLoaded;
  std::call_once(assetsLoaded, InitAssets);

  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Sondrix - 2004"));
  setWindowIcon(ApplicationIcon());
  setFixedSize(ClientWidth, ClientHeight);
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

  CentreOnDesktop();
  FormCreate();
}

void TForm1::CreateControls() {
  VrBitmapList1 = new TVrBitmapList(this);
  VrBitmapList1->setObjectName(QStringLiteral("VrBitmapList1"));
  VrBitmapList1->LoadNumbered(QStringLiteral(":/pictures/%1.bmp"), PictureCount);

  // Creation order is stacking order: later graphic controls lie over earlier ones, and the edit
  // boxes and the memo over all of them.
  VrGradient1 = new TVrGradient(this);
  VrGradient1->setObjectName(QStringLiteral("VrGradient1"));
  VrGradient1->SetColors(colours::White, colours::Gray);
  VrGradient1->AlignToBottom(17);

  const QFont verdana13 = FontOf("Verdana", 13);
  const QString specifyFile = QStringLiteral("Specify file");
  VrBitmapImage1 = CreateImageButton("VrBitmapImage1", 8, 8, 0, specifyFile, true);
  Label1 =
      CreateLabel(this, "Label1", QStringLiteral("Source file"), QRect(64, 13, 70, 16), verdana13);
  Label2 =
      CreateLabel(this, "Label2", QStringLiteral("Target file"), QRect(64, 69, 68, 16), verdana13);
  VrBitmapImage2 = CreateImageButton("VrBitmapImage2", 8, 64, 0, specifyFile, true);

  VrIndicator1 = new TVrIndicator(this);
  VrIndicator1->setObjectName(QStringLiteral("VrIndicator1"));
  VrIndicator1->setGeometry(8, 171, 330, 9);
  TLedStyle style;
  style.OuterHighlight = colours::Gray;
  style.InnerHighlight = colours::Silver;
  style.InnerShadow = colours::Silver;
  style.LitTop = colours::Yellow;
  style.LitBottom = colours::Olive;
  style.UnlitTop = colours::SkyBlue;
  style.UnlitBottom = colours::Blue;
  VrIndicator1->SetLedStyle1(style);
  VrIndicator1->hide();

  VrBitmapImage3 = CreateImageButton("VrBitmapImage3", 8, 120, 2, QStringLiteral("Convert"), true);
  VrBitmapImage4 =
      CreateImageButton("VrBitmapImage4", 233, 120, 4, QStringLiteral("Настройки"), false);
  VrBitmapImage5 = CreateImageButton("VrBitmapImage5", 291, 120, 6, QStringLiteral("About"), true);
  VrBitmapImage6 = CreateImageButton("VrBitmapImage6", 244, 120, 8, QStringLiteral("Exit"), false);

  Edit1 = CreateEdit(this, "Edit1", QRect(64, 32, 273, 19));
  Edit2 = CreateEdit(this, "Edit2", QRect(64, 88, 273, 19));

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(64, 120, 222, 45);
  Memo1->setFont(FontOf("Verdana", 9));
  Memo1->setReadOnly(true);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setTabChangesFocus(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // A flat memo keeps its text close to the border.
  Memo1->document()->setDocumentMargin(2);
  Memo1->setStyleSheet(QStringLiteral(
      "QPlainTextEdit { background-color: rgb(202, 223, 247); border: 1px solid black; }"));
  Memo1->setAttribute(Qt::WA_NoMousePropagation);
  Memo1->viewport()->setAttribute(Qt::WA_NoMousePropagation);
  // A file dropped on the log pane is meant for the window.
  Memo1->setAcceptDrops(false);
  Memo1->viewport()->setAcceptDrops(false);

  // Each path, then its picker; Convert; the log; About.
  setTabOrder(Edit1, VrBitmapImage1);
  setTabOrder(VrBitmapImage1, Edit2);
  setTabOrder(Edit2, VrBitmapImage2);
  setTabOrder(VrBitmapImage2, VrBitmapImage3);
  setTabOrder(VrBitmapImage3, Memo1);
  setTabOrder(Memo1, VrBitmapImage5);

  OpenDialog1 = new TFileDialog(QFileDialog::AcceptOpen, SourceFileTypes(), this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  SaveDialog1 =
      new TFileDialog(QFileDialog::AcceptSave, {QStringLiteral("ODV Spreadsheet (*.txt)")}, this);
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));

  Player1 = new TAudioPlayer(this);
  Player1->setObjectName(QStringLiteral("Player1"));
  Player1->SetWave(ResourceBytes(QStringLiteral(":/sounds/attention.wav")));
  Player2 = new TAudioPlayer(this);
  Player2->setObjectName(QStringLiteral("Player2"));
  Player2->SetWave(ResourceBytes(QStringLiteral(":/sounds/success.wav")));
}

TVrBitmapImage* TForm1::CreateImageButton(const char* name, int left, int top, int picture,
                                          const QString& hint, bool shown) {
  auto* button = new TVrBitmapImage(this);
  button->setObjectName(QString::fromLatin1(name));
  button->move(left, top);
  button->SetBitmapList(VrBitmapList1);
  button->SetBitmapIndex(picture);
  button->SetHint(hint);
  button->setVisible(shown);
  return button;
}

std::array<TVrBitmapImage*, 6> TForm1::ImageButtons() const {
  return {VrBitmapImage1, VrBitmapImage2, VrBitmapImage3,
          VrBitmapImage4, VrBitmapImage5, VrBitmapImage6};
}

void TForm1::ConnectImageButtons() {
  const auto buttons = ImageButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    TVrBitmapImage* button = buttons[i];
    const int hover = NormalPictures[i] + 1;
    connect(button, &TVrBitmapImage::MouseMove, this,
            [button, hover] { button->SetBitmapIndex(hover); });
  }
  const auto guarded = [this](void (TForm1::*handler)()) {
    return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
  };
  connect(VrBitmapImage1, &TVrBitmapImage::Click, this, guarded(&TForm1::VrBitmapImage1Click));
  connect(VrBitmapImage2, &TVrBitmapImage::Click, this, guarded(&TForm1::VrBitmapImage2Click));
  connect(VrBitmapImage3, &TVrBitmapImage::Click, this, guarded(&TForm1::VrBitmapImage3Click));
  connect(VrBitmapImage5, &TVrBitmapImage::Click, this, guarded(&TForm1::VrBitmapImage5Click));
  connect(VrBitmapImage6, &TVrBitmapImage::Click, this, guarded(&TForm1::VrBitmapImage6Click));
}

void TForm1::ConnectPaths() {
  connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& path) { SourceChosen(path); });
  connect(Edit1, &QLineEdit::textChanged, this, [this] { ShowNextRunLayout(); });
  Edit1->installEventFilter(this);
  Edit2->installEventFilter(this);
}

// Names for assistive technology; the descriptions repeat what the hints show.
void TForm1::DescribeControls() {
  const auto describe = [](QWidget* control, const QString& name, const QString& description) {
    control->setAccessibleName(name);
    if (!description.isEmpty()) control->setAccessibleDescription(description);
  };
  Label1->setBuddy(Edit1);
  Label2->setBuddy(Edit2);
  Edit1->setAccessibleName(QStringLiteral("Source file"));
  Edit1->setPlaceholderText(QStringLiteral("TGM-3M source file (*.dat)"));
  describe(Edit2, QStringLiteral("Target file"),
           QStringLiteral("Path of the ODV spreadsheet (*.txt) to write"));
  Edit2->setToolTip(Edit2->accessibleDescription());
  describe(VrBitmapImage1, QStringLiteral("Choose source file"), {});
  describe(VrBitmapImage2, QStringLiteral("Choose target file"), {});
  describe(VrBitmapImage3, QStringLiteral("Convert"), {});
  describe(VrBitmapImage4, QStringLiteral("Settings"), {});
  describe(VrBitmapImage5, QStringLiteral("About"), {});
  describe(VrBitmapImage6, QStringLiteral("Exit"), {});
  describe(Memo1, QStringLiteral("Log"), QStringLiteral("Outcomes of the conversions"));
  describe(VrIndicator1, QStringLiteral("Progress"),
           QStringLiteral("Lights from the left as the conversion goes on"));
  ShowNextRunLayout();
}

void TForm1::FormCreate() {
  Memo1->setPlainText(QStringLiteral("Log: Started ") +
                      QString::fromStdString(LogDateTimeText(Environment.Clock())));
}

void TForm1::FormMouseMove() {
  const auto buttons = ImageButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    buttons[i]->SetBitmapIndex(NormalPictures[i]);
}

void TForm1::mouseMoveEvent(QMouseEvent* event) {
  // Controls keep their moves to themselves, so what reaches the window is over a free area.
  FormMouseMove();
  QWidget::mouseMoveEvent(event);
}

void TForm1::CentreOnDesktop() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->geometry().center());
  move(frame.topLeft());
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The frame's size is known only once the window exists on the screen.
  if (!Shown) CentreOnDesktop();
  Shown = true;
}

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) UserFormats = Environment.ReadUserFormats();
  QWidget::changeEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!RunActive()) {
    QWidget::closeEvent(event);
    return;
  }
  event->ignore();
  if (AskingToStop || CloseAfterRun) return;
  AskingToStop = true;
  const TMessageAnswer answer = Environment.ShowMessageBox(
      this, StopQuestionText, TMessageKind::Confirmation, TMessageButtons::YesNo);
  AskingToStop = false;
  // The run holds the thread again at once: draw the window over the box's image now.
  repaint();
  if (answer != TMessageAnswer::Yes || ActiveRun == nullptr) return;
  CloseAfterRun = true;
  ActiveRun->RequestStop();
}

bool TForm1::AcceptsDrop(const QMimeData* dropped) const {
  return !RunActive() && !FirstDroppedFile(dropped).isEmpty();
}

// Several files at once: the first is taken and the rest passed over without a word.
void TForm1::DropFiles(const QMimeData* dropped, QWidget* over) {
  const QString path = FirstDroppedFile(dropped);
  if (over == Edit2) {
    TargetChosen(path);
  } else {
    SourceChosen(path);
  }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsDrop(event->mimeData())) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  if (!AcceptsDrop(event->mimeData())) return;
  event->acceptProposedAction();
  DropFiles(event->mimeData(), this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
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

void TForm1::SourceChosen(const QString& path) {
  // A layout fixed in the dialog belonged to the file chosen there.
  ChosenLayoutIndex.reset();
  if (Edit1->text() != path) Edit1->setText(path);
  ProposeTarget();
  ShowNextRunLayout();
}

void TForm1::TargetChosen(const QString& path) {
  ProposedTarget.clear();
  Edit2->setText(path);
}

// Only an empty target, or one this window proposed, is replaced.
void TForm1::ProposeTarget() {
  if (!Edit2->text().isEmpty() && Edit2->text() != ProposedTarget) return;
  ProposedTarget = ProposedTargetFor(Edit1->text());
  Edit2->setText(ProposedTarget);
}

int TForm1::NextRunLayoutIndex() const {
  if (ChosenLayoutIndex) return *ChosenLayoutIndex;
  // Only a regular file is opened while the user types: a pipe's open would wait for a writer.
  if (!QFileInfo(Edit1->text()).isFile()) return Layout511Index;
  return DetectSourceLayoutIndex(QFile::encodeName(Edit1->text()).toStdString());
}

void TForm1::ShowNextRunLayout() {
  ShowLayout(NextRunLayoutIndex());
}

void TForm1::ShowLayout(int layoutIndex) {
  const QString layout = LayoutText(layoutIndex);
  const QString how = LayoutChosen() ? QStringLiteral(
                                           "chosen in the source dialog; its first file type "
                                           "reads the layout from the file again")
                                     : QStringLiteral("read from the source file's first line");
  const QString source = QStringLiteral("Source file, layout %1 (%2)").arg(layout, how);
  Edit1->setToolTip(source);
  Edit1->setAccessibleDescription(source);
  Label1->setToolTip(source);
  VrBitmapImage3->SetHint(QStringLiteral("Convert as layout %1 (%2)").arg(layout, how));
}

void TForm1::VrBitmapImage1Click() {
  if (RunActive() || !OpenDialog1->Execute()) return;
  SourceChosen(OpenDialog1->FileName());
  ChosenLayoutIndex = LayoutOfFileType(OpenDialog1->FilterIndex());
  ShowNextRunLayout();
}

void TForm1::VrBitmapImage2Click() {
  if (RunActive() || !SaveDialog1->Execute()) return;
  TargetChosen(SaveDialog1->FileName());
}

void TForm1::VrBitmapImage3Click() {
  if (RunActive()) return;
  // Read the source once more, and show and run that very layout.
  const int layoutIndex = NextRunLayoutIndex();
  ShowLayout(layoutIndex);
  TConversionRun run(RunSettings());
  ActiveRun = &run;
  CloseAfterRun = false;
  SinceEvents.invalidate();
  Edit1->setReadOnly(true);
  Edit2->setReadOnly(true);
  const auto endRun = qScopeGuard([this] {
    ActiveRun = nullptr;
    Edit1->setReadOnly(false);
    Edit2->setReadOnly(false);
  });
  const TRunOutcome outcome =
      run.Run(QFile::encodeName(Edit1->text()).toStdString(),
              QFile::encodeName(Edit2->text()).toStdString(), layoutIndex, *this);
  // Still as part of the run: the window stays locked while the box is open.
  PresentRunReport(RunReportOf(outcome), Environment.Clock, *this);
  if (CloseAfterRun) {
    // The user asked to close; the stop has been reported.
    ActiveRun = nullptr;
    close();
  }
}

void TForm1::VrBitmapImage5Click() {
  if (RunActive()) return;
  Environment.ShowMessageBox(this, AboutText, TMessageKind::Information, TMessageButtons::Ok);
}

void TForm1::VrBitmapImage6Click() {
  close();
}

void TForm1::LetEventsThrough() {
  if (!RunActive() || (SinceEvents.isValid() && SinceEvents.elapsed() < EventIntervalMs)) return;
  QCoreApplication::processEvents();
  SinceEvents.start();
}

TRunSettings TForm1::RunSettings() const {
  TRunSettings settings;
  settings.DecimalSeparator = UserFormats.DecimalSeparator;
  return settings;
}

TMessageAnswer TForm1::ShowMessageBox(std::string_view text, TMessageKind kind,
                                      TMessageButtons buttons) {
  // Nobody is left to answer: a question counts as No, which leaves an existing target alone.
  if (EndingForSignal)
    return buttons == TMessageButtons::YesNo ? TMessageAnswer::No : TMessageAnswer::Ok;
  return Environment.ShowMessageBox(this, text, kind, buttons);
}

void TForm1::EndForSignal() {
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
void TForm1::PlayCue(TAudioPlayer& player) {
  if (player.Play() || CueFailureReported) return;
  CueFailureReported = true;
  std::fprintf(stderr, "sondrix: a sound cannot be played: %s\n",
               player.LastError().toLocal8Bit().constData());
  std::fflush(stderr);
}

bool TForm1::ConfirmOverwrite(const std::string&) {
  PlayCue(OverwriteQuestion.Cue);
  return ShowMessageBox(OverwriteQuestion.Text, OverwriteQuestion.Kind, TMessageButtons::YesNo) ==
         TMessageAnswer::Yes;
}

void TForm1::HideProgress() {
  SetProgressPosition(0);
  SetProgressVisible(false);
}

void TForm1::PlayCue(TCue cue) {
  if (cue == TCue::Attention) PlayCue(*Player1);
  if (cue == TCue::Success) PlayCue(*Player2);
}

void TForm1::ShowBox(std::string_view text, TMessageKind kind) {
  ShowMessageBox(text, kind, TMessageButtons::Ok);
}

void TForm1::AppendLogLine(std::string_view line) {
  Memo1->appendPlainText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

void TForm1::SetProgressMaxValue(std::int64_t maxValue) {
  VrIndicator1->SetMaxValue(maxValue);
}

void TForm1::SetProgressVisible(bool visible) {
  VrIndicator1->setVisible(visible);
  // The run holds the event loop, so a shown indicator would otherwise wait for its first step.
  if (visible) VrIndicator1->repaint();
}

void TForm1::StepProgress() {
  VrIndicator1->StepIt();
  LetEventsThrough();
}

void TForm1::StepProgressBy(std::int64_t steps) {
  if (steps <= 0) return;
  // Each step is clamped to the maximum, so many of them are one step of their sum.
  VrIndicator1->SetPosition(VrIndicator1->Position() + VrIndicator1->Step() * steps);
  LetEventsThrough();
}

void TForm1::SetProgressPosition(std::int64_t position) {
  VrIndicator1->SetPosition(position);
  LetEventsThrough();
}

}  // namespace sondrix
