#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "AudioPlayer.h"
#include "ConversionHost.h"
#include "ConversionRun.h"
#include "DateTimeText.h"
#include "FileDialog.h"
#include "MessageDialog.h"
#include "MessageKind.h"
#include "RunReport.h"
#include "UserFormats.h"
#include "UserLocale.h"
#include "VrBitmapImage.h"
#include "VrBitmapList.h"
#include "VrGradient.h"
#include "VrIndicator.h"

class QLabel;
class QLineEdit;
class QMimeData;
class QPlainTextEdit;

namespace sondrix {

// Shows a modal message box over the window and returns the answer.
using TShowMessageBox = std::function<TMessageAnswer(QWidget* parent, std::string_view utf8Text,
                                                     TMessageKind kind, TMessageButtons buttons)>;

// Where the window takes the user's formats, the time and its message boxes from; tests hand in
// fixed ones.
struct TFormEnvironment {
  std::function<TUserFormats()> ReadUserFormats = SystemUserFormats;
  TMomentClock Clock = CurrentMomentText;
  TShowMessageBox ShowMessageBox = ShowMessageDialog;
};

inline constexpr std::string_view StopQuestionText =
    "A conversion is running.\r\nStop it and remove the unfinished target file?";

inline constexpr std::string_view AboutText =
    "Oceanographic data converter\r\nfrom TGM-3M format\r\nto ODV spreadsheet.\r\n\r\nMailto: "
    "support@sondrix.example";

// The program's one window: the two paths with their pickers, Convert, About, the log pane and
// the progress LEDs. It hosts every conversion run.
class TForm1 : public QWidget, public TConversionHost, public TReportPresenter {
  Q_OBJECT

 public:
  explicit TForm1(TFormEnvironment environment = {}, QWidget* parent = nullptr);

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

  // A signal asks the program to end (a logout, a `kill`): a run under way stops at its next row
  // and removes its target, no box waits for an answer, and the window closes.
  void EndForSignal();

  void FormCreate();
  void FormMouseMove();
  void VrBitmapImage1Click();
  void VrBitmapImage2Click();
  void VrBitmapImage3Click();
  void VrBitmapImage5Click();
  void VrBitmapImage6Click();

  // The components, by the names the window's parts are known by.
  TVrBitmapList* VrBitmapList1;
  TVrGradient* VrGradient1;
  TVrBitmapImage* VrBitmapImage1;
  QLabel* Label1;
  QLabel* Label2;
  TVrBitmapImage* VrBitmapImage2;
  TVrIndicator* VrIndicator1;
  TVrBitmapImage* VrBitmapImage3;
  TVrBitmapImage* VrBitmapImage4;
  TVrBitmapImage* VrBitmapImage5;
  TVrBitmapImage* VrBitmapImage6;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QPlainTextEdit* Memo1;
  TFileDialog* OpenDialog1;
  TFileDialog* SaveDialog1;
  TAudioPlayer* Player1;
  TAudioPlayer* Player2;

 protected:
  // Qt's event handlers, as every widget of the program overrides those it needs.
  void mouseMoveEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  TVrBitmapImage* CreateImageButton(const char* name, int left, int top, int picture,
                                    const QString& hint, bool shown);
  void ConnectImageButtons();
  std::array<TVrBitmapImage*, 6> ImageButtons() const;
  void CentreOnDesktop();
  void DescribeControls();
  void ConnectPaths();

  // The source path changed by the dialog, a drop or typing.
  void SourceChosen(const QString& path);
  void TargetChosen(const QString& path);
  void ProposeTarget();
  // A drop of local files on `over` (an edit box, or the window itself): the first file's path.
  bool AcceptsDrop(const QMimeData* dropped) const;
  void DropFiles(const QMimeData* dropped, QWidget* over);
  void ShowNextRunLayout();
  void ShowLayout(int layoutIndex);
  // Lets the window take events while a run holds the thread, at most every few milliseconds.
  void LetEventsThrough();
  void PlayCue(TAudioPlayer& player);
  TMessageAnswer ShowMessageBox(std::string_view text, TMessageKind kind, TMessageButtons buttons);

  TFormEnvironment Environment;
  TUserFormats UserFormats;
  bool Shown = false;
  // Set by the source dialog's layout file types; cleared by any other choice of source.
  std::optional<int> ChosenLayoutIndex;
  // The target text last proposed from the source; a target that differs is the user's own.
  QString ProposedTarget;
  TConversionRun* ActiveRun = nullptr;
  bool AskingToStop = false;
  bool CloseAfterRun = false;
  bool EndingForSignal = false;
  bool CueFailureReported = false;
  QElapsedTimer SinceEvents;
};

}  // namespace sondrix
