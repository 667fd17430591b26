#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "ConsoleTerminal.h"
#include "Interrupt.h"

namespace sondrix::cli {

namespace {

std::wstring WideOf(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
  std::wstring wide(
      static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)),
      L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

std::string Utf8Of(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(std::min<std::size_t>(wide.size(), INT_MAX));
  std::string text(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), size,
                                                                nullptr, 0, nullptr, nullptr)),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), static_cast<int>(text.size()),
                      nullptr, nullptr);
  return text;
}

HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

bool IsConsole(DWORD standard) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(standard), &mode) != 0;
}

}  // namespace

TConsoleTerminal::TConsoleTerminal()
    : Input(OpenConsole(L"CONIN$")), Output(OpenConsole(L"CONOUT$")) {}

TConsoleTerminal::~TConsoleTerminal() {
  if (Input != INVALID_HANDLE_VALUE) CloseHandle(Input);
  if (Output != INVALID_HANDLE_VALUE) CloseHandle(Output);
}

bool TConsoleTerminal::IsOpen() const {
  return Input != INVALID_HANDLE_VALUE && Output != INVALID_HANDLE_VALUE;
}

bool TConsoleTerminal::Write(std::string_view text) {
  // The console takes UTF-16 whatever its code page.
  const std::wstring wide = WideOf(text);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1U << 14));
    DWORD put = 0;
    if (WriteConsoleW(Output, rest.data(), size, &put, nullptr) == 0 || put == 0) return false;
    rest.remove_prefix(put);
  }
  return true;
}

std::optional<std::string> TConsoleTerminal::ReadLine() {
  // A character at a time, as on POSIX: what is typed after the line stays for the next question.
  // Ctrl-C ends the read with nothing read, and the handler's thread records it.
  std::wstring reply;
  for (;;) {
    wchar_t c = 0;
    DWORD got = 0;
    if (ReadConsoleW(Input, &c, 1, &got, nullptr) == 0 || got == 0 || InterruptSignal() != 0)
      return std::nullopt;
    if (c == L'\n') return Utf8Of(reply);
    reply += c;
  }
}

std::size_t TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &screen) != 0) {
    const int columns = screen.srWindow.Right - screen.srWindow.Left + 1;
    if (columns > 0) return static_cast<std::size_t>(columns);
  }
  return 80;
}

bool StandardInputIsTerminal() {
  return IsConsole(STD_INPUT_HANDLE);
}

bool StandardErrorIsTerminal() {
  return IsConsole(STD_ERROR_HANDLE);
}

void PrepareConsoleStreams() {
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    arguments.push_back(Utf8Of(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace sondrix::cli
