// Shows the program's window in a state worth a picture: example paths typed in, and with
// "--progress N" the LEDs as a run leaves them at position N of 100.
#include <QIcon>
#include <QLineEdit>
#include <QStringList>

#include "MainWindow.h"
#include "SondrixApplication.h"

int main(int argc, char* argv[]) {
  sondrix::TSondrixApplication application(argc, argv);
  sondrix::TWindowEnvironment environment;
  environment.ReadUserFormats = [] { return sondrix::TUserFormats{"."}; };
  environment.Clock = [] { return sondrix::TMomentText{"12.05.2004", "14:03:27", false}; };
  sondrix::TMainWindow form(environment);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/sondrix.png")));
  form.findChild<QLineEdit*>(QStringLiteral("SourcePathEdit"))
      ->setText(QStringLiteral("/home/user/data/st.dat"));
  form.findChild<QLineEdit*>(QStringLiteral("TargetPathEdit"))
      ->setText(QStringLiteral("/home/user/data/st.txt"));
  const QStringList arguments = QApplication::arguments();
  const qsizetype progress = arguments.indexOf(QStringLiteral("--progress"));
  if (progress >= 0 && progress + 1 < arguments.size()) {
    form.ShowProgress(
        {.Visible = true, .MaxValue = 100, .Position = arguments[progress + 1].toLongLong()});
    form.AppendLogLine(
        "12.05.2004 14:03:27- Conversion FROM /home/user/data/st.dat TO "
        "/home/user/data/st.txt Successfully completed");
  }
  form.show();
  return QApplication::exec();
}
