#include "WorkerThread.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <utility>

#include <pthread.h>
#include <sched.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sondrix {

unsigned AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
  return std::max(std::thread::hardware_concurrency(), 1U);
}

std::thread StartThreadWithoutSignals(std::function<void()> body) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  std::thread thread;
  try {
    thread = std::thread(std::move(body));
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

TWorkerThread::TWorkerThread(std::function<void()> job) : Job(std::move(job)) {
  try {
    Thread = StartThreadWithoutSignals([this] { Serve(); });
  } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch): Started tells the owner
  }
}

TWorkerThread::~TWorkerThread() {
  if (!Thread.joinable()) return;
  Wait();
  SetState(Quitting);
  Thread.join();
}

void TWorkerThread::SetState(int state) {
  {
    const std::lock_guard lock(Mutex);
    State.store(state, std::memory_order_release);
  }
  // No system call when nobody sleeps.
  Changed.notify_all();
}

void TWorkerThread::Run() {
  SetState(Asked);
}

void TWorkerThread::Wait() {
  int state = State.load(std::memory_order_acquire);
  while (state == Asked)
    state = AwaitChange(Asked);
  if (state == Done) SetState(Idle);
}

int TWorkerThread::AwaitChange(int from) {
  using TClock = std::chrono::steady_clock;
  // About the time a wake costs, twice over; past it the other side is busy for long.
  constexpr auto SpinFor = std::chrono::microseconds(20);
  const TClock::time_point until = TClock::now() + SpinFor;
  for (int round = 0;; ++round) {
    const int state = State.load(std::memory_order_acquire);
    if (state != from) return state;
#if defined(__SSE2__)
    _mm_pause();
#endif
    if (round % 64 == 63 && TClock::now() >= until) break;
  }
  std::unique_lock lock(Mutex);
  Changed.wait(lock, [&] { return State.load(std::memory_order_relaxed) != from; });
  return State.load(std::memory_order_relaxed);
}

void TWorkerThread::Serve() {
  for (;;) {
    int state = State.load(std::memory_order_acquire);
    while (state == Idle || state == Done)
      state = AwaitChange(state);
    if (state == Quitting) return;
    Job();
    SetState(Done);
  }
}

}  // namespace sondrix
