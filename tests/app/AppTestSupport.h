#pragma once

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "AudioPlayer.h"
#include "BatchSummaryWindow.h"
#include "DataView.h"
#include "FileDialog.h"
#include "Gradient.h"
#include "HelpWindow.h"
#include "ImageButton.h"
#include "LedIndicator.h"
#include "MainWindow.h"
#include "PictureList.h"
#include "SondrixApplication.h"

namespace sondrix::test {

// A part of the window, found by its object name as assistive technology and the tests name it;
// null when there is none (a window not opened yet).
template <class T = QWidget>
T* Part(const QObject& window, const char* name) {
  return window.findChild<T*>(QString::fromLatin1(name));
}

// Waits until the window's run has ended and its outcome has been told; false after `timeoutMs`.
bool WaitForRunEnd(const TMainWindow& form, int timeoutMs = 60000);
// Clicks Convert and waits for the run it starts to end.
bool ConvertAndWait(TMainWindow& form);

// Holds a run of the window on its own thread at the first step at or past `position` of file
// `file`, until Release (or a few seconds): the test acts on the window while the run walks.
class TRunHold {
 public:
  explicit TRunHold(std::int64_t position = 1, std::size_t file = 0)
      : Position(position), File(file) {}
  // What the window's environment calls on the run's thread.
  void Step(std::size_t file, std::int64_t position);
  // On the test's thread: waits until the run is held there.
  bool WaitUntilHeld(int timeoutMs = 20000);
  void Release();
  bool OnRunThread() const { return HeldOnRunThread; }

 private:
  std::int64_t Position;
  std::size_t File;
  std::mutex Guard;
  std::condition_variable Changed;
  bool Held = false;
  bool Released = false;
  bool HeldOnRunThread = false;
};

// How a test closes a message box.
enum class TBoxAnswer { Enter, Escape, CloseWindow, ClickYes, ClickNo };

// One message box as it was shown, with the window's state at that moment.
struct TSeenBox {
  TMessageKind Kind = TMessageKind::Information;
  QString Caption;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QStringList Buttons;
  QString DefaultButton;
  QString EscapeButton;
  QPoint Centre;
  bool IndicatorVisible = false;
  qint64 IndicatorPosition = -1;
  qint64 IndicatorMaxValue = -1;
};

// Works the real modal windows that a click opens: each step is offered the next modal window
// as it is shown, until one takes it. Message boxes that no step takes are recorded and closed
// with Escape, and a window its step left open is closed after a few seconds, so a failing test
// never hangs.
class TModalScript : public QObject {
  Q_OBJECT

 public:
  explicit TModalScript(TMainWindow* form = nullptr);
  ~TModalScript() override;

  // Answers the next message box.
  void AnswerBox(TBoxAnswer answer);
  // Works the next message box, which the work closes.
  void WorkBox(std::function<void(QMessageBox&)> work);
  // Works the next file dialog.
  void WorkFileDialog(std::function<void(QFileDialog&)> work);

  std::vector<TSeenBox> Boxes;
  // Boxes nobody asked for.
  std::vector<TSeenBox> Unexpected;
  bool AllStepsDone() const { return Steps.empty() && Stuck == 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Work(QWidget* modal);
  TSeenBox Observe(QMessageBox& box) const;

  QPointer<TMainWindow> Form;
  std::deque<std::function<bool(QWidget&)>> Steps;
  int Stuck = 0;
};

// The message boxes of a window under test, answered from a list instead of shown: the answers
// are taken in turn; a box beyond them gets OK, a question No, and is counted as unexpected.
class TScriptedBoxes {
 public:
  TMessageAnswer Show(QWidget* parent, std::string_view utf8Text, TMessageKind kind,
                      TMessageButtons buttons);

  std::deque<TMessageAnswer> Answers;
  std::vector<TSeenBox> Boxes;
  int Unexpected = 0;
  // Runs while a box is "shown", as a user might act behind a real one.
  std::function<void(const TSeenBox&)> WhileShown;
};

// A box's text up to its first empty line: the success box's headline without the account of
// what was written.
QString Headline(const QString& boxText);

// Puts the name (a full path, or one relative to the dialog's folder) into the dialog's name box
// and confirms it with Enter. Set, not typed, so the name completer cannot take the Enter.
void ChooseFile(QFileDialog& dialog, const QString& path);

// Fixed formats and a fixed clock: 12 May 2004, 14:03:27, dd.MM.yyyy and H:mm:ss, point.
struct TFixedEnvironment {
  TUserFormats Formats;
  TMomentText Now{"12.05.2004", "14:03:27", false};
  // Handed each step of a run on its thread; set before the run starts.
  std::function<void(std::size_t file, std::int64_t position)> WhileRunSteps{};
};

enum class TBoxes { Scripted, Real };

// The window and a scratch folder, as one test's fixture.
class TWindowFixture {
 public:
  // Shows the window; the environment stays changeable through Environment. Its message boxes
  // are answered by Script unless real ones are asked for.
  explicit TWindowFixture(TFixedEnvironment environment = {}, TBoxes boxes = TBoxes::Scripted);
  explicit TWindowFixture(TBoxes boxes) : TWindowFixture(TFixedEnvironment{}, boxes) {}
  ~TWindowFixture();
  TWindowFixture(const TWindowFixture&) = delete;
  TWindowFixture& operator=(const TWindowFixture&) = delete;

  QString Path(const QString& name) const;
  void Write(const QString& name, const QByteArray& bytes) const;
  QByteArray Read(const QString& name) const;
  QStringList MemoLines() const;
  // Presses the left button over a control and lets go there.
  static void Click(QWidget* control);

  std::shared_ptr<TFixedEnvironment> Environment;
  std::shared_ptr<TScriptedBoxes> Script = std::make_shared<TScriptedBoxes>();
  // What the window would have opened with the desktop's programs, in order.
  std::shared_ptr<std::vector<QUrl>> OpenedUrls = std::make_shared<std::vector<QUrl>>();
  // What the desktop answers to each URL handed to it.
  std::shared_ptr<bool> DesktopOpens = std::make_shared<bool>(true);
  std::unique_ptr<TMainWindow> Form;

 private:
  std::unique_ptr<QTemporaryDir> Dir;
};

// Sends what the program writes to standard error into a file for as long as it lives.
class TStandardErrorCapture {
 public:
  TStandardErrorCapture();
  ~TStandardErrorCapture();
  TStandardErrorCapture(const TStandardErrorCapture&) = delete;
  TStandardErrorCapture& operator=(const TStandardErrorCapture&) = delete;
  QByteArray Text() const;

 private:
  QTemporaryFile File;
  int SavedDescriptor = -1;
};

// The settings of a test program in a folder of its own for as long as it lives: the recent
// places a test remembers never reach the user's settings file, and XDG_CONFIG_HOME names the
// folder, so that no NetCDF run takes the user's attributes file.
class TPrivateSettings {
 public:
  TPrivateSettings();
  QString Folder() const { return Dir.path(); }

 private:
  QTemporaryDir Dir;
};

// Small sources of the two layouts.
namespace sources {
// A layout-511 station record announcing `count` - 1 data records.
QByteArray Station511(const char* count = "02");
QByteArray Data511();
// The row that Station511 and Data511 give, with the point as decimal separator.
QByteArray Row511();
QByteArray Station31(const char* count = "   2");
QByteArray Data31(int which);
QByteArray Row31(int which);
QByteArray Lines(std::initializer_list<QByteArray> lines);
// A layout-511 source of `stations` stations of 98 data records each.
QByteArray Many511(int stations);
}  // namespace sources

}  // namespace sondrix::test

// Qt Test's main, on the program's own application object.
#define SONDRIX_TEST_MAIN(TestClass)                \
  int main(int argc, char* argv[]) {                \
    sondrix::TSondrixApplication app(argc, argv);   \
    const sondrix::test::TPrivateSettings settings; \
    TestClass test;                                 \
    return QTest::qExec(&test, argc, argv);         \
  }
