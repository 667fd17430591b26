#include <QIcon>
#include <cstddef>
#include <iostream>
#include <span>
#include <string_view>

#include "MainWindow.h"
#include "SondrixApplication.h"
#include "SondrixVersion.h"
#include "StopSignals.h"

namespace {

// The manual page is made from this text and from --version, so it says what the program does.
constexpr std::string_view HelpText =
    R"(Usage: sondrix [QT-OPTION]... [FILE]...
Open the Sondrix window, which converts TGM-3M station data (layout 511 or 31)
into ODV spreadsheet files (*.txt) or CF NetCDF files (*.nc). A FILE given
fills the source path and proposes its target, as a file dropped on the window
does; several FILEs, or a folder, are converted as a batch into a folder.

Pick the source file (*.dat) with the upper folder button (Ctrl+O) and the
target file with the lower one (Ctrl+S), drop a file on the window, or type
their paths, then press the convert button. A target named *.nc is written as
NetCDF, any other as an ODV spreadsheet. F1 opens the manual. The layout is
read from the source's first line (its hint on the window names it); a file
type of the source dialog can fix layout 511 or 31 for the file chosen with
it. Every outcome is shown in a message box, in the language of the user's
locale (English or Russian), and written to the log pane. Stop, or Esc, ends a
run and drops its target; closing the window during a run asks whether to stop
it. SIGTERM, SIGHUP or SIGINT stops a run without asking, removes its
unfinished target and ends the program with status 128 + the signal's number.

Options:
  -h, --help     show this help and exit
      --version  show the version and exit

The options of every Qt program, such as -platform NAME or -style NAME, are
accepted as well. sondrix-convert runs the same conversion from a terminal.
)";

// Answered before the application object exists, so that they need no display.
bool AnswerInformationOption(std::span<char*> arguments) {
  for (const std::string_view argument : arguments) {
    if (argument == "-h" || argument == "--help") {
      std::cout << HelpText;
      return true;
    }
    if (argument == "--version") {
      std::cout << "sondrix " << sondrix::SondrixVersion << '\n';
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc > 1 &&
      AnswerInformationOption(std::span(argv, static_cast<std::size_t>(argc)).subspan(1))) {
    return 0;
  }
  sondrix::TSondrixApplication application(argc, argv);
  // Lets the desktop match the window with its menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.sondrix.Sondrix"));
  sondrix::TMainWindow form;
  // What Qt left of the arguments: the program, then the files the desktop or the user named.
  form.OpenSources(QApplication::arguments().mid(1));
  sondrix::TStopSignals stopSignals;
  QObject::connect(&stopSignals, &sondrix::TStopSignals::Arrived, &form,
                   &sondrix::TMainWindow::EndForSignal);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/sondrix.png")));
  form.show();
  const int status = QApplication::exec();
  // As shells report a program that a signal ended.
  return stopSignals.FirstSignal() != 0 ? 128 + stopSignals.FirstSignal() : status;
}
