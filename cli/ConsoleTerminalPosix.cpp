#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "ConsoleSignals.h"
#include "ConsoleTerminal.h"
#include "Interrupt.h"

namespace sondrix::cli {

TConsoleTerminal::TConsoleTerminal() : Fd(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}

TConsoleTerminal::~TConsoleTerminal() {
  if (Fd >= 0) close(Fd);
}

bool TConsoleTerminal::IsOpen() const {
  return Fd >= 0;
}

bool TConsoleTerminal::Write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = write(Fd, text.data(), text.size());
    if (put < 0 && errno == EINTR && InterruptSignal() == 0) continue;
    if (put <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

std::optional<std::string> TConsoleTerminal::ReadLine() {
  std::string reply;
  for (;;) {
    if (!WaitUntilReadable(Fd)) return std::nullopt;
    char c = 0;
    const ssize_t got = read(Fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    if (c == '\n') return reply;
    reply += c;
  }
}

std::size_t TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

bool StandardInputIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

void PrepareConsoleStreams() {}

std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
  return {argv, argv + argc};
}

}  // namespace sondrix::cli
