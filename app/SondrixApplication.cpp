#include "SondrixApplication.h"

#include <QFileInfo>
#include <exception>

#include "ErrorReportText.h"
#include "MessageDialog.h"
#include "WindowTexts.h"

namespace sondrix {

QString ApplicationTitle(const QString& programFilePath) {
  QString name = QFileInfo(programFilePath).fileName();
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  return name.left(1).toUpper() + name.mid(1).toLower();
}

QString ApplicationTitle() {
  return ApplicationTitle(QCoreApplication::applicationFilePath());
}

void ShowDefaultErrorReport(std::string_view failureText) {
  const std::string text = ErrorReportText(failureText);
  TMessageDialog box(ApplicationTitle(), MessageBoxText(text), QMessageBox::Critical,
                     TMessageButtons::Ok, QApplication::activeWindow());
  box.Ask();
}

void RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& failure) {
    ShowDefaultErrorReport(FailureText(failure));
  }
}

TSondrixApplication::TSondrixApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The window speaks the user's language: LC_ALL, LC_MESSAGES or LANG as the C library reads
  // them, English where no translation is built.
  InstallWindowTranslation(QLocale::system());
}

}  // namespace sondrix
