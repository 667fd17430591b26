#pragma once

#include <QApplication>
#include <QString>
#include <functional>
#include <string_view>

namespace sondrix {

// The program file's name without its folder, cut at its first ".", first letter upper case and
// every later letter lower case: "/usr/bin/sondrix" gives "Sondrix", "ABC.DEF.EXE" gives "Abc".
QString ApplicationTitle(const QString& programFilePath);

// The title of this running program.
QString ApplicationTitle();

// The application's default error report: a box captioned with the application's title, with a
// stop icon, OK, and the failure's text with its closing period. Modal; returns when closed.
void ShowDefaultErrorReport(std::string_view failureText);

// Runs an event handler's work; a failure that leaves it goes to the default error report and
// the window stays usable. The one catch of the program: a catch in QApplication::notify would
// come after the failure had unwound Qt's own frames, which are not built for that.
void RunGuarded(const std::function<void()>& handler);

// The application object of the program and of its tests.
class TSondrixApplication : public QApplication {
  Q_OBJECT

 public:
  TSondrixApplication(int& argc, char** argv);
};

}  // namespace sondrix
