/*
 * Starts the converter under test as a child process, feeds it input through a pipe or a
 * pseudo-terminal, and collects its output, errors and exit status. The constructor sets up the
 * descriptors and spawns the child; after that nothing is read unless Pump runs, which both
 * WaitFor and Finish call in a loop. Each Pump adds to one shared Result and notices when the
 * child has ended. The two free functions at the end cover a whole run in one call, while tests
 * that must act mid-run use the class directly.
 */
#include "ConvertProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace sondrix::test {

namespace {

// Bounds each wait separately: WaitFor, Finish and the terminal stop each start their own 60
// seconds.
constexpr auto Timeout = std::chrono::seconds(60);

// Reads errno, so it must directly follow the call it judges, with nothing between that could
// change errno.
void Check(bool succeeded, const char* what) {
  if (!succeeded) throw std::system_error(errno, std::generic_category(), what);
}

// Sole owner of a descriptor, closed on scope exit; -1 means it holds none. Copying is deleted
// because two owners would close the same number twice.
class TFd {
 public:
  explicit TFd(int fd = -1) : Fd(fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { Reset(); }
  // Closes the held descriptor before taking over the new one, so the argument must not be the one
  // already held.
  void Reset(int fd = -1) {
    if (Fd >= 0) close(Fd);
    Fd = fd;
  }
  int Get() const { return Fd; }

 private:
  int Fd;
};

class TSpawnAttributes {
 public:
  TSpawnAttributes() { posix_spawnattr_init(&Attributes); }
  TSpawnAttributes(const TSpawnAttributes&) = delete;
  TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;
  ~TSpawnAttributes() { posix_spawnattr_destroy(&Attributes); }
  posix_spawnattr_t* Get() { return &Attributes; }

 private:
  posix_spawnattr_t Attributes{};
};

class TSpawnActions {
 public:
  TSpawnActions() { posix_spawn_file_actions_init(&Actions); }
  TSpawnActions(const TSpawnActions&) = delete;
  TSpawnActions& operator=(const TSpawnActions&) = delete;
  ~TSpawnActions() { posix_spawn_file_actions_destroy(&Actions); }
  posix_spawn_file_actions_t* Get() { return &Actions; }

 private:
  posix_spawn_file_actions_t Actions{};
};

// Builds the child's whole environment instead of passing on the test's own, so results do not
// depend on the machine's locale. Later entries overwrite earlier ones: the C locale first, then
// the inherited sanitizer options and time zone, then the caller's entries.
std::vector<std::string> ChildEnvironment(const TProcessOptions& options) {
  std::map<std::string, std::string> entries{{"LC_ALL", "C"}};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TZ"}) {
    if (const char* value = std::getenv(name)) entries[name] = value;
  }
  for (const std::string& entry : options.Environment) {
    const std::size_t equals = entry.find('=');
    // "TZ=UTC" has its sign at 2, giving the name "TZ" and the value "UTC". An entry without a
    // sign becomes a name with an empty value.
    entries[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
  }
  std::vector<std::string> environment;
  for (const auto& [name, value] : entries)
    environment.push_back(name + "=" + value);
  return environment;
}

// The pointers lead into the strings themselves, so the vector must outlive them and stay
// unchanged until the spawn. The closing null is how the spawn call finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads what is there without blocking; false at the end of the stream, which for a
// terminal's master side is EIO once no one holds the other side.
bool ReadAvailable(int fd, std::string& into) {
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t count = read(fd, buffer.data(), buffer.size());
    if (count > 0) {
      into.append(buffer.data(), static_cast<std::size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      // Only an empty but still open stream gives true. A count of 0 is the end of the stream, and
      // other errors are treated as the end too.
      return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
}

// A write may take only part of the bytes: if 4 of 10 go through, the loop goes on with the other
// 6. On a non-blocking descriptor that is full, this throws rather than waits.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    Check(count > 0, "write");
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  Check(flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0, "fcntl");
}

// Types Ctrl-S on the master side and returns once the terminal refuses output, which the
// line discipline does a moment after it has read the key.
void StopTerminalOutput(int master, const char* slavePath) {
  WriteAll(master, "\x13");
  // Opened non-blocking, so that a stopped terminal answers a write with EAGAIN instead of hanging
  // the test.
  TFd probe(open(slavePath, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  Check(probe.Get() >= 0, "open pts");
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  std::string discarded;
  while (write(probe.Get(), "x", 1) == 1) {
    // Draining the master on each turn keeps the probe's own bytes from filling the terminal,
    // which would look the same as a stopped one. It also keeps them out of the collected result.
    ReadAvailable(master, discarded);
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the terminal's output did not stop");
    }
    usleep(1000);
  }
  Check(errno == EAGAIN, "write pts");
  ReadAvailable(master, discarded);
}

}  // namespace

TConvertProcess::TConvertProcess(const std::vector<std::string>& arguments,
                                 const TProcessOptions& options, TTerminalUse terminal) {
  TSpawnActions actions;
  TSpawnAttributes attributes;
  std::array<int, 2> outPipe{};
  Check(pipe2(outPipe.data(), O_CLOEXEC) == 0, "pipe2");
  OutRead = outPipe[0];
  // The child gets a duplicate of this write end. The test's copy closes when the constructor
  // returns; were it kept open, reading the output would never reach its end.
  TFd outWrite(outPipe[1]);
  TFd errWrite;
  TFd inRead;
  const bool onTerminal = terminal != TTerminalUse::None;
  if (onTerminal) {
    TerminalMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    Check(TerminalMaster >= 0 && grantpt(TerminalMaster) == 0 && unlockpt(TerminalMaster) == 0,
          "posix_openpt");
    // Must come before StopTerminalOutput, whose draining reads would otherwise block.
    SetNonBlocking(TerminalMaster);
    const std::string slavePath = ptsname(TerminalMaster);
    // Holding this side open keeps the master from reporting EIO when the child exits, so with a
    // terminal it is the reaping in Pump, not the end of the stream, that tells of the exit.
    TerminalSlave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    Check(TerminalSlave >= 0, "open pts");
    const winsize size{24, 80, 0, 0};
    Check(ioctl(TerminalSlave, TIOCSWINSZ, &size) == 0, "TIOCSWINSZ");
    if (terminal == TTerminalUse::HeldTerminal)
      StopTerminalOutput(TerminalMaster, slavePath.c_str());
    // A new session, whose leader opening the terminal makes it the controlling one.
    posix_spawnattr_setflags(attributes.Get(), POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, slavePath.c_str(), O_RDWR, 0);
  } else if (options.PipedInput) {
    std::array<int, 2> inPipe{};
    Check(pipe2(inPipe.data(), O_CLOEXEC) == 0, "pipe2");
    inRead.Reset(inPipe[0]);
    // Closed at the end of this block, so the child meets the end of its input right after the
    // piped bytes.
    TFd inWrite(inPipe[1]);
    // Written before the start, so a process that never reads it cannot block the test.
    Check(options.PipedInput->size() <= 4096, "input larger than a pipe takes at once");
    WriteAll(inWrite.Get(), *options.PipedInput);
    posix_spawn_file_actions_adddup2(actions.Get(), inRead.Get(), STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (onTerminal && !options.ErrorsOffTerminal) {
    ErrRead = TerminalMaster;
    // File actions run in the order they were added, so standard input is already the terminal
    // when it is duplicated here.
    posix_spawn_file_actions_adddup2(actions.Get(), STDIN_FILENO, STDERR_FILENO);
  } else {
    std::array<int, 2> errPipe{};
    Check(pipe2(errPipe.data(), O_CLOEXEC) == 0, "pipe2");
    ErrRead = errPipe[0];
    errWrite.Reset(errPipe[1]);
    posix_spawn_file_actions_adddup2(actions.Get(), errWrite.Get(), STDERR_FILENO);
  }
  posix_spawn_file_actions_adddup2(actions.Get(), outWrite.Get(), STDOUT_FILENO);
  if (!options.WorkingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(actions.Get(), options.WorkingDirectory.c_str());
  }

  // With a wrapper, its program becomes argv[0] and is what gets spawned; the converter's path and
  // arguments follow as the wrapper's own arguments.
  std::vector<std::string> argumentTexts = options.Wrapper;
  argumentTexts.emplace_back(SONDRIX_CONVERT_PATH);
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environmentTexts = ChildEnvironment(options);
  std::vector<char*> argv = Pointers(argumentTexts);
  std::vector<char*> envp = Pointers(environmentTexts);
  const int spawned =
      posix_spawnp(&Pid, argv[0], actions.Get(), attributes.Get(), argv.data(), envp.data());
  // The spawn call returns its error code rather than setting errno, so Check cannot be used here.
  if (spawned != 0) throw std::system_error(spawned, std::generic_category(), "posix_spawn");

  SetNonBlocking(OutRead);
  SetNonBlocking(ErrRead);
}

TConvertProcess::~TConvertProcess() {
  // A child already reaped by Pump must not be signalled, since its process id may by then belong
  // to another process. Otherwise it is killed and waited for, which leaves no zombie behind.
  if (!Ended) {
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
  }
  for (const int fd : {OutRead, ErrRead, TerminalMaster, TerminalSlave}) {
    if (fd >= 0 && (fd != ErrRead || ErrRead != TerminalMaster)) close(fd);
  }
}

// Needs a run started on a terminal, as the bytes go in through the master side.
void TConvertProcess::Type(std::string_view typed) {
  WriteAll(TerminalMaster, typed);
}

// Usable only until Pump has reaped the child, after which the id no longer names it.
void TConvertProcess::Signal(int signal) {
  Check(kill(Pid, signal) == 0, "kill");
}

// Does one round of at most about 20 ms of waiting, reads whatever has arrived, and returns
// whether the child is still running. Calling it again after the end is harmless.
bool TConvertProcess::Pump() {
  // When errors go to the terminal, the master is already read as ErrRead and its text lands in
  // Result.Errors. Only a terminal separate from the errors fills Result.Terminal.
  const bool terminalApart = TerminalMaster >= 0 && TerminalMaster != ErrRead;
  const auto readAll = [&] {
    OutOpen = OutOpen && ReadAvailable(OutRead, Result.Output);
    ErrOpen = ErrOpen && ReadAvailable(ErrRead, Result.Errors);
    if (terminalApart) ReadAvailable(TerminalMaster, Result.Terminal);
  };
  // poll skips negative descriptors, so a closed stream stays in its slot as -1 and no longer
  // wakes the wait.
  std::array<pollfd, 3> watched{{{OutOpen ? OutRead : -1, POLLIN, 0},
                                 {ErrOpen ? ErrRead : -1, POLLIN, 0},
                                 {terminalApart ? TerminalMaster : -1, POLLIN, 0}}};
  poll(watched.data(), watched.size(), 20);
  readAll();
  // WNOHANG makes waitpid return 0 while the child runs. A child ended by a signal has no exit
  // code and is reported as -1.
  if (!Ended && waitpid(Pid, &Status, WNOHANG) == Pid) {
    Ended = true;
    readAll();  // what the process wrote last
    Result.ExitStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }
  return !Ended;
}

bool TConvertProcess::WaitFor(const std::function<bool(const TProcessResult&)>& done) {
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  for (;;) {
    const bool running = Pump();
    // Tested before the running check, so a condition met only by the child's last output still
    // counts. False means the child ended or time ran out first.
    if (done(Result)) return true;
    if (!running || std::chrono::steady_clock::now() > deadline) return false;
  }
}

// Returns everything collected since the start, including what earlier WaitFor calls had read.
TProcessResult TConvertProcess::Finish() {
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  while (Pump()) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("sondrix-convert did not finish in time; output so far: " +
                               Result.Errors);
    }
  }
  return Result;
}

TProcessResult RunConvert(const std::vector<std::string>& arguments,
                          const TProcessOptions& options) {
  return TConvertProcess(arguments, options, TTerminalUse::None).Finish();
}

TProcessResult RunConvertOnTerminal(const std::vector<std::string>& arguments,
                                    std::string_view typed, const TProcessOptions& options) {
  TConvertProcess process(arguments, options, TTerminalUse::Terminal);
  // Typed without waiting for the child to be ready; the terminal holds the bytes until they are
  // read.
  process.Type(typed);
  return process.Finish();
}

}  // namespace sondrix::test
