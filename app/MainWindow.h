#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BatchSummaryWindow.h"
#include "RunController.h"
#include "UserFormats.h"
#include "WindowEnvironment.h"
#include "sondrix/ConversionRun.h"

class QPlainTextEdit;
class QPushButton;
class QShortcut;
class QTimer;

namespace sondrix {

class TCompanionWindows;
class TGradient;
class TImageButton;
class TLedIndicator;
class TOutcomePresenter;
class TPathsPanel;
class TPictureList;

// The program's one window: it wires the paths panel, Convert, About, the log pane and the
// progress LEDs to the run controller, whose thread does the conversions, and to the presenter
// that tells their outcomes. Its controls are found by their object names.
class TMainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TMainWindow(TWindowEnvironment environment = {}, QWidget* parent = nullptr);
  ~TMainWindow() override;

  // The format a conversion started now would write: the target's, by its extension.
  TOutputKind NextRunOutputKind() const;
  // The settings a conversion started now would get.
  TRunSettings RunSettings() const;
  // The layout index a conversion started now would get: the one chosen in the source dialog,
  // else the one the source's first line gives. The window shows the same.
  int NextRunLayoutIndex() const;
  // Whether that layout was chosen in the source dialog rather than found in the source.
  bool LayoutChosen() const;
  // From Convert until the run's outcome has been told.
  bool RunActive() const { return Run.has_value(); }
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
  // Several sources at once (files or folders dropped together, several chosen in the source
  // dialog): each file, and each TGM-3M file (*.dat) of a folder, converted in turn into the
  // target folder, named as `sondrix-convert -d` names them, then listed with its outcome.
  void ConvertBatch(const QStringList& paths, std::optional<int> layoutIndex = std::nullopt);

  // The LEDs as a run stands; the share converted in their hint and on Stop.
  void ShowProgress(const TRunProgress& progress);
  void AppendLogLine(std::string_view line);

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
  // The data view: the small button in the top right corner and Ctrl+I open it on the source.
  void OpenDataView();

 protected:
  // Qt's event handlers, as every widget of the program overrides those it needs.
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // A run from Convert to its told outcome.
  struct TWindowRun {
    bool Batch = false;
    QString BatchFolder{};
    std::vector<TBatchEntry> Entries{};
    QPointer<QWidget> Focused{};
    // Set once the run's thread is done; told at once, or after a stop question being asked.
    bool Ended = false;
    std::vector<TRunOutcome> Outcomes{};
    std::string Failure{};
    // What a NetCDF run tells of the user's attributes file; empty for the sheet.
    QString Attributes{};
  };

  void CreateControls();
  void CreateRunControls();
  void CreateShortcuts();
  void LayOutControls();
  void ConnectRun();
  TImageButton* CreateImageButton(const char* name, int picture, const QString& hint, bool shown);
  void ConnectImageButtons();
  std::array<TImageButton*, 6> ImageButtons() const;
  void CentreOnDesktop();
  void DescribeControls();

  void StartRun(TRunRequest request, TWindowRun run);
  void RunEnded(const std::vector<TRunOutcome>& outcomes, const std::string& failure);
  // Tells the ended run: its box, or a batch's list; then the window is free again.
  void TellRunEnd();
  void TellBatchEnd(TWindowRun run);
  bool AskOverwrite(const std::string& targetPath);
  void RefreshProgress();
  // The run's controls: every path and button off and looking it, Stop on; and back.
  void LockForRun(bool locked);
  void ShowProgressShare();
  // The same file as source and target, by path or by device and inode: refused before any
  // question, since the run would empty the source while reading it.
  bool RefuseSameFile(const QString& source, const QString& target);
  // The user's NetCDF attributes file, read for a run to `kind`: its attributes go to the run's
  // settings and its name to the run's report. False, after a box saying why, when it is there
  // but cannot be used.
  bool TakeUserAttributes(TOutputKind kind, TRunSettings& settings, TWindowRun& run);
  TMessageAnswer ShowMessageBox(std::string_view text, TMessageKind kind, TMessageButtons buttons);
  void CloseOpenBoxes();

  TWindowEnvironment Environment;
  TUserFormats UserFormats;
  bool Shown = false;

  TPictureList* ButtonPictures = nullptr;
  TGradient* FooterGradient = nullptr;
  TPathsPanel* Paths = nullptr;
  TLedIndicator* ProgressLeds = nullptr;
  TImageButton* ConvertButton = nullptr;
  TImageButton* SettingsButton = nullptr;
  TImageButton* AboutButton = nullptr;
  TImageButton* ExitButton = nullptr;
  QPlainTextEdit* LogView = nullptr;
  // Shown in About's place during a run, with the share of the source converted.
  QPushButton* StopButton = nullptr;
  QShortcut* StopShortcut = nullptr;
  TCompanionWindows* Companions = nullptr;
  TBatchSummaryWindow* BatchSummary = nullptr;
  TOutcomePresenter* Presenter = nullptr;
  TRunController* Controller = nullptr;
  // Draws the run's progress while its thread walks.
  QTimer* ProgressTimer = nullptr;

  std::optional<TWindowRun> Run;
  bool AskingToStop = false;
  bool CloseAfterRun = false;
  int ShownPercent = -1;
};

}  // namespace sondrix
