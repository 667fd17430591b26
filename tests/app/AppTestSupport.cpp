#include "AppTestSupport.h"

#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <cstdio>

#include "MessageDialog.h"

namespace sondrix::test {

namespace {

constexpr int WatchdogMs = 5000;

void ObserveIndicator(TSeenBox& seen, const TMainWindow* form) {
  if (form == nullptr) return;
  seen.IndicatorVisible = Part<TLedIndicator>(*form, "ProgressLeds")->isVisible();
  seen.IndicatorPosition = Part<TLedIndicator>(*form, "ProgressLeds")->Position();
  seen.IndicatorMaxValue = Part<TLedIndicator>(*form, "ProgressLeds")->MaxValue();
}

}  // namespace

TModalScript::TModalScript(TMainWindow* form) : Form(form) {
  qApp->installEventFilter(this);
}

TModalScript::~TModalScript() {
  qApp->removeEventFilter(this);
}

// Works a modal window once it is up: the queued call runs inside the window's own event loop.
bool TModalScript::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow() && widget->isModal()) {
      QPointer<QWidget> modal(widget);
      QMetaObject::invokeMethod(
          this,
          [this, modal] {
            if (modal != nullptr && modal->isVisible()) Work(modal);
          },
          Qt::QueuedConnection);
    }
  }
  return QObject::eventFilter(watched, event);
}

TSeenBox TModalScript::Observe(QMessageBox& box) const {
  TSeenBox seen;
  seen.Caption = box.windowTitle();
  seen.Text = box.text();
  seen.Icon = box.icon();
  for (QAbstractButton* button : box.buttons())
    seen.Buttons << button->text();
  if (box.defaultButton() != nullptr) seen.DefaultButton = box.defaultButton()->text();
  if (box.escapeButton() != nullptr) seen.EscapeButton = box.escapeButton()->text();
  seen.Centre = box.frameGeometry().center();
  ObserveIndicator(seen, Form);
  return seen;
}

void TModalScript::AnswerBox(TBoxAnswer answer) {
  Steps.push_back([this, answer](QWidget& modal) {
    auto* box = qobject_cast<QMessageBox*>(&modal);
    if (box == nullptr) return false;
    Boxes.push_back(Observe(*box));
    const auto buttonNamed = [box](const QString& text) -> QAbstractButton* {
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) return button;
      }
      return nullptr;
    };
    switch (answer) {
      case TBoxAnswer::Enter:
        QTest::keyClick(box, Qt::Key_Return);
        break;
      case TBoxAnswer::Escape:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
      case TBoxAnswer::CloseWindow:
        box->close();
        break;
      case TBoxAnswer::ClickYes:
      case TBoxAnswer::ClickNo:
        if (QAbstractButton* button =
                buttonNamed(answer == TBoxAnswer::ClickYes ? "&Yes" : "&No")) {
          QTest::mouseClick(button, Qt::LeftButton);
        } else {
          QTest::keyClick(box, Qt::Key_Escape);
        }
        break;
    }
    return true;
  });
}

void TModalScript::WorkBox(std::function<void(QMessageBox&)> work) {
  Steps.push_back([this, work = std::move(work)](QWidget& modal) {
    auto* box = qobject_cast<QMessageBox*>(&modal);
    if (box == nullptr) return false;
    Boxes.push_back(Observe(*box));
    work(*box);
    return true;
  });
}

void TModalScript::WorkFileDialog(std::function<void(QFileDialog&)> work) {
  Steps.push_back([work = std::move(work)](QWidget& modal) {
    auto* dialog = qobject_cast<QFileDialog*>(&modal);
    if (dialog == nullptr) return false;
    work(*dialog);
    return true;
  });
}

void TModalScript::Work(QWidget* modal) {
  // A window its step did not close would hold the test forever.
  QTimer::singleShot(WatchdogMs, this, [this, watched = QPointer<QWidget>(modal)] {
    if (watched == nullptr || !watched->isVisible()) return;
    qWarning("A modal window stayed open after its step: %s", watched->metaObject()->className());
    ++Stuck;
    if (auto* dialog = qobject_cast<QDialog*>(watched.data())) dialog->reject();
    watched->close();
  });
  if (!Steps.empty() && Steps.front()(*modal)) {
    Steps.pop_front();
    return;
  }
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    Unexpected.push_back(Observe(*box));
    QTest::keyClick(box, Qt::Key_Escape);
  } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    dialog->reject();
  }
}

TMessageAnswer TScriptedBoxes::Show(QWidget* parent, std::string_view utf8Text, TMessageKind kind,
                                    TMessageButtons buttons) {
  TSeenBox seen;
  seen.Kind = kind;
  seen.Caption = MessageCaption(kind);
  seen.Text = MessageBoxText(utf8Text);
  seen.Icon = MessageIcon(kind);
  seen.Buttons = buttons == TMessageButtons::YesNo ? QStringList{"&Yes", "&No"}
                 : buttons == TMessageButtons::OkOpen
                     ? QStringList{"Open &folder", "Open &target", "OK"}
                     : QStringList{"OK"};
  // As the real box sets them.
  seen.DefaultButton = seen.Buttons.back();
  seen.EscapeButton = seen.Buttons.back();
  ObserveIndicator(seen, qobject_cast<TMainWindow*>(parent));
  Boxes.push_back(seen);
  if (WhileShown) WhileShown(seen);
  const TMessageAnswer fallback =
      buttons == TMessageButtons::YesNo ? TMessageAnswer::No : TMessageAnswer::Ok;
  if (Answers.empty()) {
    ++Unexpected;
    return fallback;
  }
  const TMessageAnswer answer = Answers.front();
  Answers.pop_front();
  return answer;
}

bool WaitForRunEnd(const TMainWindow& form, int timeoutMs) {
  return QTest::qWaitFor([&form] { return !form.RunActive(); }, timeoutMs);
}

bool ConvertAndWait(TMainWindow& form) {
  TWindowFixture::Click(Part<TImageButton>(form, "ConvertButton"));
  return WaitForRunEnd(form);
}

void TRunHold::Step(std::size_t file, std::int64_t position) {
  if (file != File || position < Position) return;
  std::unique_lock lock(Guard);
  if (Released || Held) return;
  Held = true;
  HeldOnRunThread = TRunController::OnRunThread();
  Changed.notify_all();
  // A test that never releases fails on its own; the run goes on after a while.
  Changed.wait_for(lock, std::chrono::seconds(20), [this] { return Released; });
}

bool TRunHold::WaitUntilHeld(int timeoutMs) {
  return QTest::qWaitFor(
      [this] {
        const std::lock_guard lock(Guard);
        return Held;
      },
      timeoutMs);
}

void TRunHold::Release() {
  const std::lock_guard lock(Guard);
  Released = true;
  Changed.notify_all();
}

QString Headline(const QString& boxText) {
  const qsizetype end = boxText.indexOf(QStringLiteral("\n\n"));
  return end < 0 ? boxText : boxText.left(end);
}

void ChooseFile(QFileDialog& dialog, const QString& path) {
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (name == nullptr) qFatal("The file dialog has no name box");
  name->setText(path);
  QTest::keyClick(name, Qt::Key_Return);
}

TPrivateSettings::TPrivateSettings() {
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Dir.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Dir.path());
  // The user's NetCDF attributes file, which every NetCDF run of the window reads, is the test's.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.path()));
}

TWindowFixture::TWindowFixture(TFixedEnvironment environment, TBoxes boxes)
    : Environment(std::make_shared<TFixedEnvironment>(std::move(environment))),
      Dir(std::make_unique<QTemporaryDir>()) {
  TWindowEnvironment formEnvironment;
  formEnvironment.ReadUserFormats = [shared = Environment] { return shared->Formats; };
  formEnvironment.Clock = [shared = Environment] { return shared->Now; };
  formEnvironment.WhileRunSteps = [shared = Environment](std::size_t file, std::int64_t position) {
    if (shared->WhileRunSteps) shared->WhileRunSteps(file, position);
  };
  if (boxes == TBoxes::Scripted) {
    formEnvironment.ShowMessageBox = [script = Script](QWidget* parent, std::string_view text,
                                                       TMessageKind kind, TMessageButtons buttons) {
      return script->Show(parent, text, kind, buttons);
    };
  }
  // No test hands a file to the desktop: the URL is only recorded.
  formEnvironment.OpenUrl = [opened = OpenedUrls, opens = DesktopOpens](const QUrl& url) {
    opened->push_back(url);
    return *opens;
  };
  Form = std::make_unique<TMainWindow>(formEnvironment);
  Form->show();
  if (!QTest::qWaitForWindowExposed(Form.get())) qWarning("The window was not exposed");
}

TWindowFixture::~TWindowFixture() = default;

QString TWindowFixture::Path(const QString& name) const {
  return Dir->filePath(name);
}

void TWindowFixture::Write(const QString& name, const QByteArray& bytes) const {
  QFile file(Path(name));
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    qFatal("Cannot write %s", qPrintable(Path(name)));
  }
}

QByteArray TWindowFixture::Read(const QString& name) const {
  QFile file(Path(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QStringList TWindowFixture::MemoLines() const {
  return Part<QPlainTextEdit>(*Form, "LogView")->toPlainText().split(QLatin1Char('\n'));
}

void TWindowFixture::Click(QWidget* control) {
  // Through the window, as the platform delivers it, so the control under the pointer gets it.
  QWidget* window = control->window();
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                    control->mapTo(window, control->rect().center()));
}

TStandardErrorCapture::TStandardErrorCapture() {
  if (!File.open()) qFatal("Cannot open a file for standard error");
  std::fflush(stderr);
  SavedDescriptor = ::dup(STDERR_FILENO);
  ::dup2(File.handle(), STDERR_FILENO);
}

TStandardErrorCapture::~TStandardErrorCapture() {
  std::fflush(stderr);
  ::dup2(SavedDescriptor, STDERR_FILENO);
  ::close(SavedDescriptor);
}

QByteArray TStandardErrorCapture::Text() const {
  std::fflush(stderr);
  QFile written(File.fileName());
  return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

namespace sources {

QByteArray Station511(const char* count) {
  // Columns: 1-5, type 6-8, count 9-10, cruise 11-14, 15-16, station 17-21, latitude 22-26,
  // longitude 27-32, year 33-34, month, day, hour, minute, 43-48, bottom depth 49-52.
  return QByteArray("10001") + "511" + count +
         "0042"
         "00"
         "012"
         "01"
         "44"
         "20"
         "N"
         "034"
         "15"
         "W"
         "99"
         "07"
         "15"
         "08"
         "45"
         "000000"
         "1250";
}

QByteArray Data511() {
  return QByteArray("10001") +
         "512"
         "000000"
         "  10"
         "1523"
         "18123"
         "0000000"
         " 645"
         "812"
         "   "
         " 12"
         "   "
         " 85"
         " 03"
         "1234"
         "   "
         "512"
         "    "
         " 57"
         "123";
}

QByteArray Row511() {
  return "0042-9907\t012-01\tB\t07/15/1999\t08:45\t-34.25\t44.333\t1250"
         "\t  10\t1\t15.23\t1\t18.123\t1\t 645\t1\t8.12\t1\t \t1\t .12\t1\t \t1\t 85\t1"
         "\t123\t1\t .03\t1\t12.34\t1\t \t1\t \t1\t .57\t1\t123\t1\t5.12\t1\r\n";
}

QByteArray Station31(const char* count) {
  // Type 1-2, 3-4, count 5-8, cruise 9-12, 13-14, station 15-19, latitude 20-25, longitude
  // 26-32, year 33-36, month, day, hour, minute, 45-52, bottom depth 53-56, cruise 57-58.
  return QByteArray("31") + "  " + count +
         "0123"
         "  "
         "045"
         "01"
         "44"
         "305"
         "N"
         "034"
         "127"
         "E"
         "1987"
         "07"
         "15"
         "13"
         "40"
         "        "
         "1250"
         "17";
}

QByteArray Data31(int which) {
  return which == 1 ? "32  125 812318050" : "32  500 7950     ";
}

QByteArray Row31(int which) {
  const QByteArray station = "0123-17\t045-01\tB\t07/15/1987\t13:40\t34.212\t44.508\t1250";
  return station + (which == 1 ? "\t  12.5\t1\t 8.123\t1\t18.050\t1\r\n"
                               : "\t  50.0\t1\t 7.950\t1\t \t1\r\n");
}

QByteArray Lines(std::initializer_list<QByteArray> lines) {
  QByteArray text;
  for (const QByteArray& line : lines)
    text += line + "\r\n";
  return text;
}

QByteArray Many511(int stations) {
  QByteArray text;
  for (int i = 0; i < stations; ++i) {
    text += Station511("99") + "\r\n";
    for (int row = 0; row < 98; ++row)
      text += Data511() + "\r\n";
  }
  return text;
}

}  // namespace sources

}  // namespace sondrix::test
