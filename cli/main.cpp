// sondrix-convert: the conversion engine behind a command line, for scripts and batches.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "CheckCommand.h"
#include "CommandLine.h"
#include "ConsoleTerminal.h"
#include "ErrorReportText.h"
#include "FileConversion.h"
#include "Messages.h"
#include "ShownText.h"
#include "UserLocale.h"

namespace {

int Main(int argc, char* argv[]) {
  using namespace sondrix::cli;
  ChooseMessageLanguage(sondrix::UserMessageLanguage());
  std::vector<std::string> arguments = ProgramArguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments)
    pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  const TParsedCommandLine command =
      ParseCommandLine(static_cast<int>(arguments.size()), pointers.data());
  if (!command.UsageError.empty()) {
    std::cerr << ProgramName << ": " << sondrix::ShownText(command.UsageError) << "\n"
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

}  // namespace

int main(int argc, char* argv[]) {
  using namespace sondrix::cli;
  PrepareConsoleStreams();
  // What no file's run caught: the walk of the folders, a batch's threads, the arguments.
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc& failure) {
    std::cerr << (std::string(ProgramName) + ": " +
                  sondrix::ErrorReportText(sondrix::FailureText(failure)) + "\n");
    return exit_status::IoFailure;
  } catch (const std::exception& failure) {
    std::cerr << (std::string(ProgramName) + ": " +
                  sondrix::ShownText(sondrix::ErrorReportText(failure.what())) + "\n");
    return exit_status::InternalError;
  }
}
