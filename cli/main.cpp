// sondrix-convert: the conversion engine behind a command line, for scripts and batches.
#include <iostream>

#include "CheckCommand.h"
#include "CommandLine.h"
#include "FileConversion.h"
#include "Messages.h"
#include "UserLocale.h"

int main(int argc, char* argv[]) {
  using namespace sondrix::cli;
  ChooseMessageLanguage(sondrix::UserMessageLanguage());
  const TParsedCommandLine command = ParseCommandLine(argc, argv);
  if (!command.UsageError.empty()) {
    std::cerr << ProgramName << ": " << command.UsageError << "\n"
              << Tr("Try '{1} --help' for more information.", {ProgramName}) << "\n";
    return exit_status::Usage;
  }
  if (command.Options.ShowHelp) {
    std::cout << UsageText();
    return exit_status::Converted;
  }
  if (command.Options.ShowVersion) {
    std::cout << VersionText();
    return exit_status::Converted;
  }
  if (command.Options.Check) return CheckAll(command.Options, std::cout, std::cerr);
  return ConvertAll(command.Options);
}
