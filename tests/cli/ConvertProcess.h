#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sondrix::test {

struct TProcessResult {
  int ExitStatus = -1;   // -1 when the process did not exit normally
  std::string Output;    // standard output
  std::string Errors;    // standard error; on a terminal, also the echo of what was typed
  std::string Terminal;  // what the terminal showed, when standard error is not on it
};

struct TProcessOptions {
  // "NAME=value" entries over the base environment, which holds LC_ALL=C and the sanitizers'
  // settings of the test's own environment.
  std::vector<std::string> Environment = {};
  std::string WorkingDirectory = {};  // the test's own when empty
  // Bytes sent through a pipe to standard input, instead of /dev/null (not on a terminal).
  std::optional<std::string> PipedInput = std::nullopt;
  // On a terminal: standard error goes to a pipe of its own, as with 2>log.
  bool ErrorsOffTerminal = false;
  // A program and its arguments that run sondrix-convert, given as its next arguments.
  std::vector<std::string> Wrapper = {};
};

enum class TTerminalUse {
  None,      // standard input from /dev/null (or the piped input)
  Terminal,  // standard input and standard error on a new pseudo-terminal of 80 columns, which
             // is the process's controlling terminal, so /dev/tty names it too
  // The same with the terminal's output stopped before the process starts, as Ctrl-S stops it:
  // the first write to the terminal waits until Ctrl-Q (ResumeOutput) or Ctrl-C is typed.
  HeldTerminal,
};

inline constexpr std::string_view ResumeOutput = "\x11";
inline constexpr std::string_view InterruptKey = "\x03";

// A line of sondrix-convert's messages about `source`, as it prints it.
inline std::string Message(std::string_view source, std::string_view text) {
  return "sondrix-convert: " + std::string(source) + ": " + std::string(text) + "\n";
}

// The built sondrix-convert as a running process.
class TConvertProcess {
 public:
  TConvertProcess(const std::vector<std::string>& arguments, const TProcessOptions& options,
                  TTerminalUse terminal);
  TConvertProcess(const TConvertProcess&) = delete;
  TConvertProcess& operator=(const TConvertProcess&) = delete;
  // Kills a process still running.
  ~TConvertProcess();

  // Types on the terminal.
  void Type(std::string_view typed);

  // Reads until `done` holds of what came so far; false when the process ended or a minute
  // passed first.
  bool WaitFor(const std::function<bool(const TProcessResult&)>& done);

  void Signal(int signal);

  pid_t ProcessId() const { return Pid; }

  // Waits for the end (a minute at most, then kills it and raises) and returns everything.
  TProcessResult Finish();

 private:
  // Moves what is there into the result; false once the process has ended.
  bool Pump();

  pid_t Pid = -1;
  int OutRead = -1;
  int ErrRead = -1;         // the terminal's master side when standard error is on it
  int TerminalMaster = -1;  // typed into; read into Terminal when standard error is elsewhere
  int TerminalSlave = -1;   // held open so the last output is read before the hang-up
  bool OutOpen = true;
  bool ErrOpen = true;
  bool Ended = false;
  int Status = 0;
  TProcessResult Result;
};

// Runs the built sondrix-convert with standard input from /dev/null, so there is no terminal.
TProcessResult RunConvert(const std::vector<std::string>& arguments,
                          const TProcessOptions& options = {});

// Runs it on a new pseudo-terminal of 80 columns, typing the given text first.
TProcessResult RunConvertOnTerminal(const std::vector<std::string>& arguments,
                                    std::string_view typed, const TProcessOptions& options = {});

}  // namespace sondrix::test
