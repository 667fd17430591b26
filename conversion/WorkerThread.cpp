#include "WorkerThread.h"

#include <chrono>
#include <csignal>
#include <utility>

#include <pthread.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sondrix {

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
  State.store(Quitting, std::memory_order_release);
  State.notify_all();
  Thread.join();
}

void TWorkerThread::Run() {
  State.store(Asked, std::memory_order_release);
  // A system call only when the thread sleeps.
  State.notify_all();
}

void TWorkerThread::Wait() {
  int state = State.load(std::memory_order_acquire);
  while (state == Asked)
    state = AwaitChange(Asked);
  if (state == Done) State.store(Idle, std::memory_order_relaxed);
}

int TWorkerThread::AwaitChange(int from) {
  using TClock = std::chrono::steady_clock;
  // About the time a wake costs, many times over; past it the other side is busy for long.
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
  State.wait(from, std::memory_order_acquire);
  return State.load(std::memory_order_acquire);
}

void TWorkerThread::Serve() {
  for (;;) {
    int state = State.load(std::memory_order_acquire);
    while (state == Idle || state == Done)
      state = AwaitChange(state);
    if (state == Quitting) return;
    Job();
    State.store(Done, std::memory_order_release);
    State.notify_all();
  }
}

}  // namespace sondrix
