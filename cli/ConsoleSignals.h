#pragma once

#include <string>

namespace sondrix::cli {

// Called with the number of the signal that interrupts the program, on whichever thread the system
// delivers it: only lock-free atomics and TConversionRun::RequestStop may be touched.
using TInterruptCall = void (*)(int signal) noexcept;

// Until ReleaseConsoleSignals, the console's interrupts no longer end the program but call
// `onInterrupt`. POSIX: SIGINT, SIGTERM and SIGHUP, those the program was started ignoring (nohup,
// a background job) left ignored. Windows: Ctrl-C as SIGINT and Ctrl-Break as SIGBREAK, which a
// process started without Ctrl-C (a new process group) does not receive either.
void CatchConsoleSignals(TInterruptCall onInterrupt);
void ReleaseConsoleSignals();

// "SIGINT", "SIGTERM", "SIGHUP" or "SIGBREAK"; empty for a number that is none of them.
std::string ConsoleSignalName(int signal);

#ifndef _WIN32
// Waits until the descriptor has something to read. False when a signal interrupts the program
// first, however close to the call it arrives.
bool WaitUntilReadable(int fd);
#endif

}  // namespace sondrix::cli
