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

constexpr auto Timeout = std::chrono::seconds(60);

void Check(bool succeeded, const char* what) {
  if (!succeeded) throw std::system_error(errno, std::generic_category(), what);
}

class TFd {
 public:
  explicit TFd(int fd = -1) : Fd(fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { Reset(); }
  void Reset(int fd = -1) {
    if (Fd >= 0) close(Fd);
    Fd = fd;
  }
  int Get() const { return Fd; }

 private:
  int Fd;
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

std::vector<std::string> ChildEnvironment(const TProcessOptions& options) {
  std::map<std::string, std::string> entries{{"LC_ALL", "C"}};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TZ"}) {
    if (const char* value = std::getenv(name)) entries[name] = value;
  }
  for (const std::string& entry : options.Environment) {
    const std::size_t equals = entry.find('=');
    entries[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
  }
  std::vector<std::string> environment;
  for (const auto& [name, value] : entries)
    environment.push_back(name + "=" + value);
  return environment;
}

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
      return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
}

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

TProcessResult Spawn(const std::vector<std::string>& arguments, const TProcessOptions& options,
                     bool onTerminal, std::string_view typed) {
  TSpawnActions actions;
  std::array<int, 2> outPipe{};
  Check(pipe2(outPipe.data(), O_CLOEXEC) == 0, "pipe2");
  TFd outRead(outPipe[0]);
  TFd outWrite(outPipe[1]);
  TFd errRead;
  TFd errWrite;  // the child's standard error: a pipe, or the terminal that is also its input
  if (onTerminal) {
    errRead.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    Check(errRead.Get() >= 0 && grantpt(errRead.Get()) == 0 && unlockpt(errRead.Get()) == 0,
          "posix_openpt");
    errWrite.Reset(open(ptsname(errRead.Get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    Check(errWrite.Get() >= 0, "open pts");
    const winsize size{24, 80, 0, 0};
    Check(ioctl(errWrite.Get(), TIOCSWINSZ, &size) == 0, "TIOCSWINSZ");
    posix_spawn_file_actions_adddup2(actions.Get(), errWrite.Get(), STDIN_FILENO);
  } else {
    std::array<int, 2> errPipe{};
    Check(pipe2(errPipe.data(), O_CLOEXEC) == 0, "pipe2");
    errRead.Reset(errPipe[0]);
    errWrite.Reset(errPipe[1]);
    posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(actions.Get(), errWrite.Get(), STDERR_FILENO);
  posix_spawn_file_actions_adddup2(actions.Get(), outWrite.Get(), STDOUT_FILENO);
  if (!options.WorkingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(actions.Get(), options.WorkingDirectory.c_str());
  }

  std::vector<std::string> argumentTexts{SONDRIX_CONVERT_PATH};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environmentTexts = ChildEnvironment(options);
  std::vector<char*> argv = Pointers(argumentTexts);
  std::vector<char*> envp = Pointers(environmentTexts);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, SONDRIX_CONVERT_PATH, actions.Get(), nullptr, argv.data(), envp.data());
  if (spawned != 0) throw std::system_error(spawned, std::generic_category(), "posix_spawn");

  outWrite.Reset();
  // A terminal stays open on this side until the child is gone, so its last output can be
  // read without racing the hang-up.
  if (!onTerminal) errWrite.Reset();
  if (!typed.empty()) WriteAll(errRead.Get(), typed);
  SetNonBlocking(outRead.Get());
  SetNonBlocking(errRead.Get());

  TProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  bool outOpen = true;
  bool errOpen = true;
  int status = 0;
  for (;;) {
    std::array<pollfd, 2> watched{
        {{outOpen ? outRead.Get() : -1, POLLIN, 0}, {errOpen ? errRead.Get() : -1, POLLIN, 0}}};
    poll(watched.data(), watched.size(), 50);
    outOpen = outOpen && ReadAvailable(outRead.Get(), result.Output);
    errOpen = errOpen && ReadAvailable(errRead.Get(), result.Errors);
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      throw std::runtime_error("sondrix-convert did not finish in time; output so far: " +
                               result.Errors);
    }
  }
  if (outOpen) ReadAvailable(outRead.Get(), result.Output);
  if (errOpen) ReadAvailable(errRead.Get(), result.Errors);
  result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace

TProcessResult RunConvert(const std::vector<std::string>& arguments,
                          const TProcessOptions& options) {
  return Spawn(arguments, options, false, {});
}

TProcessResult RunConvertOnTerminal(const std::vector<std::string>& arguments,
                                    std::string_view typed, const TProcessOptions& options) {
  return Spawn(arguments, options, true, typed);
}

}  // namespace sondrix::test
