#include "MainWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "BatchPlanner.h"
#include "CompanionWindows.h"
#include "Gradient.h"
#include "ImageButton.h"
#include "LedIndicator.h"
#include "NamedColours.h"
#include "OutcomePresenter.h"
#include "PathsPanel.h"
#include "PictureList.h"
#include "SondrixApplication.h"
#include "UserAttributes.h"
#include "UserLocale.h"
#include "WindowAccessible.h"
#include "WindowFont.h"
#include "WindowTexts.h"
#include "sondrix/LayoutCatalog.h"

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
// How often the LEDs follow a run: a frame of a slow screen, which costs the run nothing, since
// its thread only notes where it stands.
constexpr int ProgressIntervalMs = 20;

// Every size the asset script draws, so the desktop never scales the icon up.
QIcon ApplicationIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icon/sondrix-%1.png").arg(size));
  return icon;
}

// The name of the layout whose station record the file's first line is; empty when it is none,
// or the file is no regular file (a pipe's open would wait for a writer).
std::string StationLayoutOfFile(const QString& path) {
  if (!QFileInfo(path).isFile()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  std::string line = file.readLine().toStdString();
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const TLayoutCatalog& layouts = BuiltInLayouts();
  const int index = layouts.Detect(line);
  if (!layouts.At(index).IsStationRecord(line)) return {};
  return std::string(layouts.At(index).Description().Name);
}

// The same file by path, or as the file system tells it (a link, another spelling of the path):
// by device and inode, or by volume and file index.
bool SameFile(const QString& first, const QString& second) {
  if (first == second) return true;
  std::error_code error;
  return std::filesystem::equivalent(QFileInfo(first).filesystemFilePath(),
                                     QFileInfo(second).filesystemFilePath(), error) &&
         !error;
}

std::string Encoded(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

QString Decoded(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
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
  setFont(WindowFont("MS Sans Serif", 11));
  QPalette white = palette();
  white.setColor(QPalette::Window, colours::White);
  setPalette(white);
  setAutoFillBackground(true);
  setMouseTracking(true);

  setAcceptDrops(true);

  CreateControls();
  ConnectImageButtons();
  DescribeControls();
  Companions = new TCompanionWindows(*this, *Paths, RunSettings().DecimalSeparator);
  CreateShortcuts();
  LayOutControls();
  ConnectRun();

  CentreOnDesktop();
  WriteStartLine();
  // The window opens ready for the source path to be typed.
  Paths->SourceBox().setFocus();
}

// The controller stops a run under way and waits for it before the controls go.
TMainWindow::~TMainWindow() {
  delete Controller;
}

void TMainWindow::CreateControls() {
  ButtonPictures = new TPictureList(this);
  ButtonPictures->setObjectName(QStringLiteral("ButtonPictures"));
  ButtonPictures->LoadNumbered(QStringLiteral(":/pictures/%1.bmp"), PictureCount);

  // Creation order is stacking order: later graphic controls lie over earlier ones.
  FooterGradient = new TGradient(this);
  FooterGradient->setObjectName(QStringLiteral("FooterGradient"));
  FooterGradient->SetColors(colours::White, colours::Gray);
  FooterGradient->AlignToBottom(17);

  Paths = new TPathsPanel(
      *this,
      [this](const char* name, int picture, const QString& hint) {
        return CreateImageButton(name, picture, hint, true);
      },
      [this] { ShowNormalPictures(); });

  ProgressLeds = new TLedIndicator(this);
  ProgressLeds->setObjectName(QStringLiteral("ProgressLeds"));
  ProgressLeds->setFixedHeight(9);
  // Its row stays between runs, so that the log keeps its size.
  QSizePolicy ledsPolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  ledsPolicy.setRetainSizeWhenHidden(true);
  ProgressLeds->setSizePolicy(ledsPolicy);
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

  ConvertButton = CreateImageButton("ConvertButton", 2, tr("Convert"), true);
  SettingsButton = CreateImageButton("SettingsButton", 4, QStringLiteral("Настройки"), false);
  AboutButton = CreateImageButton("AboutButton", 6, tr("About"), true);
  ExitButton = CreateImageButton("ExitButton", 8, tr("Exit"), false);
  AboutButton->installEventFilter(this);

  LogView = new QPlainTextEdit(this);
  LogView->setObjectName(QStringLiteral("LogView"));
  LogView->setMinimumSize(45, 45);
  LogView->setFont(WindowFont("Verdana", 9));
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
  setTabOrder(&Paths->SourceBox(), &Paths->SourcePicker());
  setTabOrder(&Paths->SourcePicker(), &Paths->TargetBox());
  setTabOrder(&Paths->TargetBox(), &Paths->TargetPicker());
  setTabOrder(&Paths->TargetPicker(), ConvertButton);
  setTabOrder(ConvertButton, LogView);
  setTabOrder(LogView, AboutButton);

  CreateRunControls();
}

void TMainWindow::CreateRunControls() {
  StopButton = new QPushButton(tr("Stop"), this);
  StopButton->setObjectName(QStringLiteral("StopButton"));
  StopButton->setFixedSize(AboutButton->sizeHint());
  StopButton->setFont(WindowFont("Verdana", 9));
  StopButton->setToolTip(tr("Stop the conversion (Esc); the target is not written"));
  StopButton->hide();
  connect(StopButton, &QPushButton::clicked, this, [this] { StopRun(); });
  StopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  StopShortcut->setEnabled(false);
  connect(StopShortcut, &QShortcut::activated, this, [this] { StopRun(); });

  Presenter = new TOutcomePresenter(Environment, *this, *LogView, *ProgressLeds,
                                    [this] { ShowNormalPictures(); });
  Controller = new TRunController(
      [this](const std::string& targetPath) { return AskOverwrite(targetPath); }, this);
  Controller->setObjectName(QStringLiteral("RunController"));
  Controller->SetStepWitness(Environment.WhileRunSteps);
  ProgressTimer = new QTimer(this);
  ProgressTimer->setInterval(ProgressIntervalMs);
  connect(ProgressTimer, &QTimer::timeout, this, [this] { RefreshProgress(); });
}

TImageButton* TMainWindow::CreateImageButton(const char* name, int picture, const QString& hint,
                                             bool shown) {
  auto* button = new TImageButton(this);
  button->setObjectName(QString::fromLatin1(name));
  button->SetBitmapList(ButtonPictures);
  button->SetBitmapIndex(picture);
  button->SetHint(hint);
  button->setVisible(shown);
  // A hidden button is no stop of Tab, nor offered to a screen reader as one that takes focus.
  if (!shown) button->setFocusPolicy(Qt::NoFocus);
  return button;
}

std::array<TImageButton*, 6> TMainWindow::ImageButtons() const {
  return {&Paths->SourcePicker(),
          &Paths->TargetPicker(),
          ConvertButton,
          SettingsButton,
          AboutButton,
          ExitButton};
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
  connect(&Paths->SourcePicker(), &TImageButton::Click, this,
          guarded(&TMainWindow::SourceButtonClick));
  connect(&Paths->TargetPicker(), &TImageButton::Click, this,
          guarded(&TMainWindow::TargetButtonClick));
  connect(ConvertButton, &TImageButton::Click, this, guarded(&TMainWindow::ConvertButtonClick));
  connect(AboutButton, &TImageButton::Click, this, guarded(&TMainWindow::AboutButtonClick));
  connect(ExitButton, &TImageButton::Click, this, guarded(&TMainWindow::ExitButtonClick));
  connect(Paths, &TPathsPanel::ConvertRequested, this,
          [this] { RunGuarded([this] { ConvertButtonClick(); }); });
  connect(Paths, &TPathsPanel::BatchRequested, this,
          [this](const QStringList& paths, std::optional<int> layoutIndex) {
            RunGuarded([&] { ConvertBatch(paths, layoutIndex); });
          });
  connect(Paths, &TPathsPanel::NextRunShown, ConvertButton, &TImageButton::SetHint);
}

// Names for assistive technology; the descriptions repeat what the hints show.
void TMainWindow::DescribeControls() {
  const auto describe = [](QWidget* control, const QString& name, const QString& description) {
    control->setAccessibleName(name);
    if (!description.isEmpty()) control->setAccessibleDescription(description);
  };
  describe(ConvertButton, tr("Convert"), {});
  describe(SettingsButton, tr("Settings"), {});
  describe(AboutButton, tr("About"), {});
  describe(ExitButton, tr("Exit"), {});
  describe(LogView, tr("Log"), tr("Outcomes of the conversions"));
  describe(ProgressLeds, tr("Progress"), tr("Lights from the left as the conversion goes on"));
  describe(StopButton, tr("Stop"), tr("Stops the conversion; the target is not written"));
  Paths->ShowNextRunLayout();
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

// ---- The rows: each path's, the run's, the LEDs'. -----------------------------------------------

void TMainWindow::LayOutControls() {
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(8, 8, 6, 4);
  rows->setSpacing(0);
  Paths->AddRows(*rows, {&Companions->HelpButton(), &Companions->DataViewButton()});
  rows->addSpacing(11);
  // Convert, the log, and About or Stop in one place; the log takes what the window grows by.
  auto* run = new QHBoxLayout;
  run->setSpacing(0);
  run->setContentsMargins(0, 0, 2, 0);
  run->addWidget(ConvertButton, 0, Qt::AlignTop);
  run->addSpacing(11);
  run->addWidget(LogView, 1);
  run->addSpacing(5);
  auto* aboutOrStop = new QGridLayout;
  aboutOrStop->addWidget(AboutButton, 0, 0, Qt::AlignTop);
  aboutOrStop->addWidget(StopButton, 0, 0, Qt::AlignTop);
  run->addLayout(aboutOrStop);
  rows->addLayout(run, 1);
  rows->addSpacing(6);
  rows->addWidget(ProgressLeds);
  rows->activate();
}

// The hidden buttons are no part of the rows: they keep the classic window's places left of
// About, lying over the log, wherever About goes.
bool TMainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == AboutButton && event->type() == QEvent::Move) {
    SettingsButton->move(AboutButton->x() - 58, AboutButton->y());
    ExitButton->move(AboutButton->x() - 47, AboutButton->y());
  }
  return QWidget::eventFilter(watched, event);
}

// ---- The data view and the manual. --------------------------------------------------------------

void TMainWindow::HelpButtonClick() {
  Companions->OpenHelp();
}

void TMainWindow::OpenDataView() {
  Companions->OpenDataView();
}

// ---- The paths. ---------------------------------------------------------------------------------

void TMainWindow::OpenSource(const QString& path) {
  Paths->OpenSource(path);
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

int TMainWindow::NextRunLayoutIndex() const {
  return Paths->NextRunLayoutIndex();
}

bool TMainWindow::LayoutChosen() const {
  return Paths->LayoutChosen();
}

TOutputKind TMainWindow::NextRunOutputKind() const {
  return RunSettings().Output.value_or(Paths->TargetKind());
}

TRunSettings TMainWindow::RunSettings() const {
  // One separator per sheet: the engine's numbers that the locale does not reach (the positions'
  // minutes, the cut cells) keep the point, so a comma for the rest gave rows like
  // "-34,25 ... 15.23" under ru_RU. `sondrix-convert --decimal-separator` still offers it.
  return TRunSettings{};
}

void TMainWindow::SourceButtonClick() {
  if (!RunActive()) Paths->ChooseSource();
}

void TMainWindow::TargetButtonClick() {
  if (!RunActive()) Paths->ChooseTarget();
}

bool TMainWindow::RefuseSameFile(const QString& source, const QString& target) {
  if (source.isEmpty() || target.isEmpty() || !SameFile(source, target)) return false;
  Presenter->PlayCue(TCue::Attention);
  ShowMessageBox(TWindowTexts::SameFile(target).toStdString(), TMessageKind::Error,
                 TMessageButtons::Ok);
  return true;
}

// ---- A run: on the controller's thread, from Convert to its told outcome. -----------------------

void TMainWindow::ConvertButtonClick() {
  if (RunActive()) return;
  const QString source = Paths->SourcePath();
  const QString target = Paths->TargetPath();
  if (RefuseSameFile(source, target)) return;
  TRunRequest request{.Jobs = {}, .Settings = RunSettings()};
  TWindowRun run;
  if (!TakeUserAttributes(NextRunOutputKind(), request.Settings, run)) return;
  // Read the source once more, and show and run that very layout.
  const int layoutIndex = NextRunLayoutIndex();
  Paths->ShowLayout(layoutIndex, NextRunOutputKind());
  Paths->RememberRunPlaces();
  request.Jobs = {
      {.Source = Encoded(source), .Target = Encoded(target), .LayoutIndex = layoutIndex}};
  StartRun(std::move(request), std::move(run));
}

bool TMainWindow::TakeUserAttributes(TOutputKind kind, TRunSettings& settings, TWindowRun& run) {
  if (kind != TOutputKind::NetCdf) return true;
  const TUserAttributes attributes = ReadUserAttributes();
  if (!attributes.Usable()) {
    Presenter->PlayCue(TCue::Attention);
    ShowMessageBox(TWindowTexts::AttributesRefusal(attributes).toStdString(), TMessageKind::Error,
                   TMessageButtons::Ok);
    return false;
  }
  // First, as the command line puts them: an option given after them replaces them by name.
  settings.Options.insert(settings.Options.begin(), attributes.Options.begin(),
                          attributes.Options.end());
  run.Attributes = TWindowTexts::AttributesUsed(attributes);
  return true;
}

void TMainWindow::ConvertBatch(const QStringList& paths, std::optional<int> layoutIndex) {
  if (RunActive()) return;
  std::vector<TBatchSource> sources = TBatchPlanner::Sources(paths);
  if (sources.empty()) {
    Presenter->PlayCue(TCue::Attention);
    ShowMessageBox(TWindowTexts::NoBatchSources().toStdString(), TMessageKind::Warning,
                   TMessageButtons::Ok);
    return;
  }
  QStringList sourcePaths;
  for (const TBatchSource& source : sources)
    sourcePaths << source.Path;
  const QString folder = Paths->ChooseBatchFolder(sourcePaths);
  if (folder.isEmpty()) return;
  const TOutputKind kind = RunSettings().Output.value_or(Paths->KeptTargetKind());
  const TBatchPlan plan = TBatchPlanner::Plan(std::move(sources), folder, kind, layoutIndex);
  if (!plan.Collision.isEmpty()) {
    Presenter->PlayCue(TCue::Attention);
    ShowMessageBox(TWindowTexts::BatchCollision(plan.Collision).toStdString(), TMessageKind::Error,
                   TMessageButtons::Ok);
    return;
  }
  TRunRequest request{.Jobs = plan.Jobs, .Settings = RunSettings(), .BatchFolder = Encoded(folder)};
  TWindowRun run{.Batch = true, .BatchFolder = folder};
  // Before the question: a file that refuses the batch leaves every target as it was.
  if (!TakeUserAttributes(kind, request.Settings, run)) return;
  if (plan.ExistingTargets > 0) {
    Presenter->PlayCue(OverwriteQuestion.Cue);
    if (ShowMessageBox(
            TWindowTexts::BatchOverwriteQuestion(plan.ExistingTargets, folder).toStdString(),
            TMessageKind::Confirmation, TMessageButtons::YesNo) != TMessageAnswer::Yes) {
      return;
    }
    request.ReplaceExisting = true;
  }
  for (std::size_t i = 0; i < plan.Jobs.size(); ++i) {
    run.Entries.push_back({.Source = plan.Sources[i].Path,
                           .Target = Decoded(plan.Jobs[i].Target),
                           .LayoutIndex = plan.Jobs[i].LayoutIndex});
  }
  StartRun(std::move(request), std::move(run));
}

void TMainWindow::StartRun(TRunRequest request, TWindowRun run) {
  run.Focused = QApplication::focusWidget();
  Run = std::move(run);
  CloseAfterRun = false;
  LockForRun(true);
  Controller->Start(std::move(request));
  RefreshProgress();
  ProgressTimer->start();
}

void TMainWindow::ConnectRun() {
  connect(Controller, &TRunController::JobEnded, this,
          [this](std::size_t job, const TRunOutcome& outcome) {
            if (!Run || !Run->Batch || job >= Run->Entries.size()) return;
            Presenter->LogBatchFile(outcome);
            Run->Entries[job].Outcome = outcome;
          });
  connect(Controller, &TRunController::Finished, this, &TMainWindow::RunEnded);
}

void TMainWindow::RunEnded(const std::vector<TRunOutcome>& outcomes, const std::string& failure) {
  ProgressTimer->stop();
  // Where the walk ended, drawn before any box covers the window.
  RefreshProgress();
  if (ProgressLeds->isVisible()) ProgressLeds->repaint();
  if (!Run) return;
  Run->Ended = true;
  Run->Outcomes = outcomes;
  Run->Failure = failure;
  // A close request being asked about: told once it is answered.
  if (!AskingToStop) TellRunEnd();
}

void TMainWindow::TellRunEnd() {
  if (!Run || !Run->Ended) return;
  if (Run->Batch) {
    TWindowRun run = std::move(*Run);
    TellBatchEnd(std::move(run));
    return;
  }
  // Still as part of the run: the window stays locked while the box is open.
  if (!Run->Outcomes.empty())
    Presenter->PresentRun(Run->Outcomes.front(), RunSettings().DecimalSeparator, Run->Attributes);
  const QPointer<QWidget> focused = Run->Focused;
  const std::string failure = Run->Failure;
  Run.reset();
  LockForRun(false);
  if (focused != nullptr) focused->setFocus();
  if (!failure.empty() && Presenter->Answers()) ShowDefaultErrorReport(failure);
  // The user asked to close; the stop has been reported.
  if (CloseAfterRun) close();
}

void TMainWindow::TellBatchEnd(TWindowRun run) {
  Run.reset();
  LockForRun(false);
  if (run.Focused != nullptr) run.Focused->setFocus();
  Presenter->HideProgress();
  const auto converted = [](const TBatchEntry& entry) {
    return entry.Outcome && entry.Outcome->Kind == TRunOutcomeKind::Converted;
  };
  const bool allConverted = std::all_of(run.Entries.begin(), run.Entries.end(), converted);
  // Once, after the files' lines, for the targets written with them.
  if (!run.Attributes.isEmpty() && std::any_of(run.Entries.begin(), run.Entries.end(), converted))
    Presenter->LogAttributes(run.Attributes);
  Presenter->PlayCue(allConverted ? TCue::Success : TCue::Attention);
  if (!run.Failure.empty() && Presenter->Answers()) ShowDefaultErrorReport(run.Failure);
  if (CloseAfterRun) {
    close();
    return;
  }
  if (BatchSummary == nullptr) {
    BatchSummary = new TBatchSummaryWindow(this);
    BatchSummary->setObjectName(QStringLiteral("BatchSummary"));
    connect(
        BatchSummary, &TBatchSummaryWindow::OpenInDataView, this,
        [this](const QString& source, int layout) { Companions->OpenInDataView(source, layout); });
  }
  BatchSummary->ShowBatch(run.BatchFolder, run.Entries);
}

// On the window's thread, while the run's thread waits for the answer.
bool TMainWindow::AskOverwrite(const std::string& targetPath) {
  Presenter->PlayCue(OverwriteQuestion.Cue);
  const QString target = Decoded(targetPath);
  const QString text =
      TWindowTexts::OverwriteQuestion(target, QString::fromStdString(StationLayoutOfFile(target)));
  return ShowMessageBox(text.toStdString(), OverwriteQuestion.Kind, TMessageButtons::YesNo) ==
         TMessageAnswer::Yes;
}

void TMainWindow::RefreshProgress() {
  if (Run) ShowProgress(Controller->Progress());
}

void TMainWindow::ShowProgress(const TRunProgress& progress) {
  if (ProgressLeds->MaxValue() != progress.MaxValue) ProgressLeds->SetMaxValue(progress.MaxValue);
  ProgressLeds->SetPosition(progress.Position);
  if (ProgressLeds->isVisible() != progress.Visible) ProgressLeds->setVisible(progress.Visible);
  ShowProgressShare();
}

void TMainWindow::AppendLogLine(std::string_view line) {
  Presenter->AppendLogLine(line);
}

void TMainWindow::LockForRun(bool locked) {
  Paths->SetLocked(locked);
  for (QWidget* control :
       {static_cast<QWidget*>(ConvertButton), static_cast<QWidget*>(AboutButton)})
    control->setEnabled(!locked);
  ShownPercent = -1;
  StopButton->setText(tr("Stop"));
  AboutButton->setVisible(!locked);
  StopButton->setVisible(locked);
  StopButton->setEnabled(locked);
  StopShortcut->setEnabled(locked);
  if (locked) StopButton->setFocus();
}

void TMainWindow::StopRun() {
  if (!Controller->Running()) return;
  StopButton->setEnabled(false);
  Controller->RequestStop();
}

// The share of the source's lines walked, in whole percent, on the Stop button and in the LEDs'
// hint; written only when the figure changes, so a step costs nothing otherwise.
void TMainWindow::ShowProgressShare() {
  const std::int64_t maximum = ProgressLeds->MaxValue();
  const int percent = maximum <= 0 ? 0 : static_cast<int>(ProgressLeds->Position() * 100 / maximum);
  if (percent == ShownPercent) return;
  ShownPercent = percent;
  const QString share = QStringLiteral("%1 %").arg(percent);
  ProgressLeds->setToolTip(Run && Run->Batch ? tr("%1 of the files converted").arg(share)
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

TMessageAnswer TMainWindow::ShowMessageBox(std::string_view text, TMessageKind kind,
                                           TMessageButtons buttons) {
  return Presenter->ShowMessageBox(text, kind, buttons);
}

// Each closed unanswered, which a question counts as No.
void TMainWindow::CloseOpenBoxes() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window != this && window->isVisible() && window->isModal()) window->close();
  }
}

void TMainWindow::EndForSignal() {
  Presenter->EndAnswering();
  // An open box or dialog would hold the run, or keep the program alive, until answered.
  CloseOpenBoxes();
  if (!RunActive()) {
    close();
    return;
  }
  CloseAfterRun = true;
  Controller->RequestStop();
}

void TMainWindow::WriteStartLine() {
  Presenter->WriteStartLine();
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

// During a run: asks whether to stop; Yes stops it, tells the stop, and then closes. The run goes
// on on its thread while the question is open.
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
  // The window at once over the box's image, whatever the run does next.
  repaint();
  if (answer == TMessageAnswer::Yes && RunActive()) {
    CloseAfterRun = true;
    Controller->RequestStop();
    // The overwrite question the run waits at, if it is open: the stop has answered it.
    CloseOpenBoxes();
  }
  // A run that ended while the question was open is told now.
  TellRunEnd();
}

void TMainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!RunActive() && Paths->AcceptsDrop(event->mimeData())) event->acceptProposedAction();
}

void TMainWindow::dropEvent(QDropEvent* event) {
  if (RunActive() || !Paths->AcceptsDrop(event->mimeData())) return;
  event->acceptProposedAction();
  Paths->Drop(event->mimeData(), this);
}

}  // namespace sondrix
