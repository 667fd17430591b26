#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "AudioPlayer.h"
#include "DateTimeText.h"
#include "FileDialog.h"
#include "Gradient.h"
#include "ImageButton.h"
#include "LedIndicator.h"
#include "MessageDialog.h"
#include "MessageKind.h"
#include "PictureList.h"
#include "RunReport.h"
#include "UserFormats.h"
#include "UserLocale.h"
#include "sondrix/ConversionHost.h"
#include "sondrix/ConversionRun.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QShortcut;
class QMimeData;
class QPlainTextEdit;
class QToolButton;
class QUrl;

namespace sondrix {

class TBatchSummaryWindow;
class TDataView;
class THelpWindow;

// Opens a local file or folder with the desktop's program for it.
bool OpenWithDesktop(const QUrl& url);

// Shows a modal message box over the window and returns the answer.
using TShowMessageBox = std::function<TMessageAnswer(QWidget* parent, std::string_view utf8Text,
                                                     TMessageKind kind, TMessageButtons buttons)>;

// Where the window takes the user's formats, the time and its message boxes from; tests hand in
// fixed ones.
struct TWindowEnvironment {
  std::function<TUserFormats()> ReadUserFormats = SystemUserFormats;
  TMomentClock Clock = CurrentMomentText;
  TShowMessageBox ShowMessageBox = ShowMessageDialog;
  // Hands a file or folder to the desktop (QDesktopServices); tests see the URL instead.
  std::function<bool(const QUrl&)> OpenUrl = OpenWithDesktop;
};

// The program's one window: the two paths with their pickers, Convert, About, the log pane and
// the progress LEDs. It hosts every conversion run.
class TMainWindow : public QWidget, public TConversionHost, public TReportPresenter {
  Q_OBJECT

 public:
  explicit TMainWindow(TWindowEnvironment environment = {}, QWidget* parent = nullptr);

  // The format a conversion started now would write: the target's, by its extension.
  TOutputKind NextRunOutputKind() const;

  // What a conversion run asks of the window while it runs.
  bool ConfirmOverwrite(const std::string& targetPath) override;
  void SetProgressMaxValue(std::int64_t maxValue) override;
  void SetProgressVisible(bool visible) override;
  void StepProgress() override;
  void StepProgressBy(std::int64_t steps) override;
  void SetProgressPosition(std::int64_t position) override;

  // How a run's outcome is shown, step by step from the report table the command line uses too.
  void HideProgress() override;
  void PlayCue(TCue cue) override;
  void AppendLogLine(std::string_view line) override;
  void ShowBox(std::string_view text, TMessageKind kind) override;

  // The settings a conversion started now would get.
  TRunSettings RunSettings() const;

  // The layout index a conversion started now would get: the one chosen in the source dialog,
  // else the one the source's first line gives. The window shows the same.
  int NextRunLayoutIndex() const;
  // Whether that layout was chosen in the source dialog rather than found in the source.
  bool LayoutChosen() const { return ChosenLayoutIndex.has_value(); }
  bool RunActive() const { return ActiveRun != nullptr; }
  // Stop and Esc during a run: it ends before its next row and drops its target; the window stays.
  void StopRun();

  // A signal asks the program to end (a logout, a `kill`): a run under way stops at its next row
  // and removes its target, no box waits for an answer, and the window closes.
  void EndForSignal();

  // A source named on the command line (`sondrix FILE`, the desktop's "Open with"): filled in
  // as a whole path, with its target proposed.
  void OpenSource(const QString& path);
  // Files named on the command line (the desktop's "Open with" of several, `Exec=sondrix %F`):
  // one file is opened as above; several, or a folder, are converted as a batch once the
  // window is up.
  void OpenSources(const QStringList& paths);

  // "Log: Started" and the time, the log view's first line.
  void WriteStartLine();
  // Every image button back to its normal picture: the mouse left them for the free window.
  void ShowNormalPictures();
  void SourceButtonClick();
  void TargetButtonClick();
  void ConvertButtonClick();
  void AboutButtonClick();
  // F1: the manual, in the user's language.
  void HelpButtonClick();
  void ExitButtonClick();

  // The window's parts; each object name is the member's name (tests find them by it).
  TPictureList* ButtonPictures;
  TGradient* FooterGradient;
  TImageButton* SourceButton;
  QLabel* SourceLabel;
  QLabel* TargetLabel;
  TImageButton* TargetButton;
  TLedIndicator* ProgressLeds;
  TImageButton* ConvertButton;
  TImageButton* SettingsButton;
  TImageButton* AboutButton;
  TImageButton* ExitButton;
  QLineEdit* SourcePathEdit;
  QLineEdit* TargetPathEdit;
  QPlainTextEdit* LogView;
  TFileDialog* SourceDialog;
  TFileDialog* TargetDialog;
  TAudioPlayer* AttentionPlayer;
  TAudioPlayer* SuccessPlayer;
  // Shown in About's place during a run, with the share of the source converted.
  QPushButton* StopButton;
  QShortcut* StopShortcut;

  // The data view: a small button in the top right corner and Ctrl+I open it on the source.
  QToolButton* DataViewButton;
  TDataView* DataViewWindow = nullptr;
  // The manual: a small button beside the data view's, and F1.
  QToolButton* HelpButton;
  THelpWindow* HelpWindow = nullptr;
  void OpenDataView();

  // The recent sources: a submenu of the source box's context menu, and Ctrl+R under the box.
  QMenu* RecentSourcesMenu;
  // Several sources at once (files or folders dropped together, several chosen in the source
  // dialog): each file, and each TGM-3M file (*.dat) of a folder, converted in turn into the
  // target folder, named as `sondrix-convert -d` names them, then listed with its outcome.
  void ConvertBatch(const QStringList& paths, std::optional<int> layoutIndex = std::nullopt);
  TBatchSummaryWindow* BatchSummary = nullptr;
  // Asks for the target folder when the target box names none.
  QFileDialog* BatchFolderDialog = nullptr;

 protected:
  // Qt's event handlers, as every widget of the program overrides those it needs.
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void CreateDataViewButton();
  void CreateRecentPlaces();
  void CreateShortcuts();
  // A run's source and target folder go to the places remembered for next time.
  void RememberRunPlaces();
  TImageButton* CreateImageButton(const char* name, int left, int top, int picture,
                                  const QString& hint, bool shown);
  void ConnectImageButtons();
  std::array<TImageButton*, 6> ImageButtons() const;
  void CentreOnDesktop();
  void DescribeControls();
  void ConnectPaths();

  // The source path changed by the dialog, a drop or typing.
  void SourceChosen(const QString& path);
  void TargetChosen(const QString& path);
  void ProposeTarget();
  void ConnectTargetKind();
  // A drop of several files, or of a folder on anything but the target box, is a batch.
  bool DropStartsBatch(const QMimeData* dropped, QWidget* over) const;
  QString ChooseBatchFolder(const QStringList& sources);
  void ShowBatchProgress();
  void OpenInDataView(const QString& source, std::optional<int> layoutIndex);
  void KeepTargetKind(const QString& path);
  // A drop of local files on `over` (an edit box, or the window itself): the first file's path.
  bool AcceptsDrop(const QMimeData* dropped) const;
  void DropFiles(const QMimeData* dropped, QWidget* over);
  void ShowNextRunLayout();
  void ShowLayout(int layoutIndex);
  void ShowTargetHint();
  // Lets the window take events while a run holds the thread, at most every few milliseconds.
  void LetEventsThrough();
  void PlayCue(TAudioPlayer& player);
  // The run's controls: every path and button off and looking it, Stop on; and back.
  void LockForRun(bool locked);
  void ShowProgressShare();
  // The same file as source and target, by path or by device and inode: refused before any
  // question, since the run would empty the source while reading it.
  bool RefuseSameFile(const QString& source, const QString& target);
  // The source checker's account of the line a wrong-format run stopped at; empty otherwise.
  QString ProblemOfWrongLine(const TRunOutcome& outcome) const;
  TMessageAnswer ShowMessageBox(std::string_view text, TMessageKind kind, TMessageButtons buttons);
  // The success box of a run into `ConvertedTarget`, with its buttons to open the target's folder
  // or the target.
  void ShowConvertedBox(std::string_view text);

  TWindowEnvironment Environment;
  TUserFormats UserFormats;
  bool Shown = false;
  // Set by the source dialog's layout file types; cleared by any other choice of source.
  std::optional<int> ChosenLayoutIndex;
  // The target text last proposed from the source; a target that differs is the user's own.
  QString ProposedTarget;
  // The format of the target the user last typed, chose or dropped: new proposals keep it.
  TOutputKind ChosenTargetKind = OutputFormats().front().Kind;
  TConversionRun* ActiveRun = nullptr;
  // A batch under way: one progress over all its sources, by their sizes.
  struct TBatchRun {
    qint64 TotalBytes = 1;
    qint64 DoneBytes = 0;
    qint64 FileBytes = 0;
    std::int64_t FileMax = 0;
    std::int64_t FilePosition = 0;
    bool Replace = false;  // the question before the batch answered Yes
  };
  std::optional<TBatchRun> Batch;
  // While a converted run's report is told: its target, which the success box offers to open.
  QString ConvertedTarget;
  bool AskingToStop = false;
  bool CloseAfterRun = false;
  bool EndingForSignal = false;
  bool CueFailureReported = false;
  int ShownPercent = -1;
  QElapsedTimer SinceEvents;
};

}  // namespace sondrix
