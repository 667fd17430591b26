#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sondrix::cli {

// The terminal itself, apart from standard input and error, which may be files or pipes: where a
// question is asked and answered. POSIX: /dev/tty; Windows: the console's CONIN$ and CONOUT$.
// Closed when dropped.
class TConsoleTerminal {
 public:
  TConsoleTerminal();
  TConsoleTerminal(const TConsoleTerminal&) = delete;
  TConsoleTerminal& operator=(const TConsoleTerminal&) = delete;
  ~TConsoleTerminal();

  // False when the program has no terminal.
  bool IsOpen() const;
  // Writes all of the UTF-8 text; false on a failure or when a signal interrupts the program.
  bool Write(std::string_view text);
  // One line typed, in UTF-8 and without its line end; none at the end of input, on a failure or
  // when a signal interrupts the program.
  std::optional<std::string> ReadLine();

 private:
#ifdef _WIN32
  void* Input;
  void* Output;
#else
  int Fd;
#endif
};

// The width of the terminal standard error goes to, 80 when it is none.
std::size_t TerminalColumns();

bool StandardInputIsTerminal();
bool StandardErrorIsTerminal();

// Before anything is written. Windows: the console shows UTF-8, and standard output and error
// keep "\n" as written instead of turning it into "\r\n". POSIX: nothing to do.
void PrepareConsoleStreams();

// The program's arguments in UTF-8. POSIX: as given; Windows: from the UTF-16 command line, since
// `argv` holds them in the ANSI code page, which loses the names it has no letters for.
std::vector<std::string> ProgramArguments(int argc, char* argv[]);

}  // namespace sondrix::cli
