#include "run/WorkerThread.h"

#include "port/CgroupCpuLimit.h"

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
  const unsigned allowed = sched_getaffinity(0, sizeof set, &set) == 0
                               ? static_cast<unsigned>(std::max(CPU_COUNT(&set), 1))
                               : std::max(std::thread::hardware_concurrency(), 1U);
  // A container may run on every processor but only for a share of the time: two threads on a
  // quota of one only take turns, and a spinning wait burns the other's share.
  return std::min(allowed, CurrentCgroupCpuLimit().value_or(allowed));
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

// About a chunk's time: a thread that waits for the other one's chunk keeps its processor until
// then. Spinning for 20 microseconds instead, the threads slept through a fifth of a run each,
// and woke late, a virtual processor being woken up for them (layout 31 in memory 1022 -> 1151
// MB/s, medians of 13). With one processor, the other thread needs it: no spin.
TWorkerThread::TWorkerThread(std::function<void()> job)
    : Job(std::move(job)),
      DefaultSpin(AvailableProcessors() > 1 ? std::chrono::microseconds(1000)
                                            : std::chrono::microseconds(0)),
      SpinFor(DefaultSpin.count()) {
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

void TWorkerThread::SetSpinning(bool spinning) {
  SpinFor.store(spinning ? DefaultSpin.count() : 0, std::memory_order_relaxed);
}

void TWorkerThread::Run() {
  SetState(Asked);
}

void TWorkerThread::Wait() {
  int state = State.load(std::memory_order_acquire);
  while (state == Asked)
    state = AwaitChange(Asked, OwnerSpin);
  if (state == Done) SetState(Idle);
}

std::chrono::microseconds TWorkerThread::TSpinBudget::For(std::chrono::microseconds longest) const {
  return std::clamp(Spin, longest / 64, longest);
}

void TWorkerThread::TSpinBudget::Learn(std::chrono::steady_clock::duration waited,
                                       std::chrono::microseconds longest) {
  const std::chrono::microseconds spin = For(longest);
  Spin = waited <= longest ? std::min(spin * 2, longest) : std::max(spin / 2, longest / 64);
}

int TWorkerThread::AwaitChange(int from, TSpinBudget& budget) {
  using TClock = std::chrono::steady_clock;
  const TClock::time_point start = TClock::now();
  const std::chrono::microseconds longest(SpinFor.load(std::memory_order_relaxed));
  int state = SpinWhile(from, budget.For(longest));
  if (state == from) {
    std::unique_lock lock(Mutex);
    Changed.wait(lock, [&] { return State.load(std::memory_order_relaxed) != from; });
    state = State.load(std::memory_order_relaxed);
  }
  // Past a sleep this counts the wake too, which a spin would have saved.
  if (longest.count() > 0) budget.Learn(TClock::now() - start, longest);
  return state;
}

int TWorkerThread::SpinWhile(int from, std::chrono::microseconds spinFor) const {
  using TClock = std::chrono::steady_clock;
  const TClock::time_point start = TClock::now();
  for (int round = 0;; ++round) {
    const int state = State.load(std::memory_order_acquire);
    if (state != from) return state;
#if defined(__SSE2__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
    if (round % 64 != 63) continue;
    const TClock::duration spun = TClock::now() - start;
    if (spun >= spinFor) return from;
    // Past the first moments the processor is offered to any other thread that waits for one,
    // as the thread waited for may when more threads run than there are processors (tests
    // side by side, conversions side by side): without it the tests' two-thread walks took 20 to
    // 40 s each under ctest -j2, against 0.5 s.
    if (spun >= std::chrono::microseconds(20)) std::this_thread::yield();
  }
}

TWorkerThread* TRunThreads::Get(int role) {
  std::optional<TWorkerThread>& thread = Threads[role];
  if (!thread) {
    thread.emplace([] {});
    if (!thread->Started()) {
      // Asked again next time: the system may grant one then.
      thread.reset();
      return nullptr;
    }
  }
  return &*thread;
}

void TWorkerThread::Serve() {
  for (;;) {
    int state = State.load(std::memory_order_acquire);
    while (state == Idle || state == Done)
      state = AwaitChange(state, WorkerSpin);
    if (state == Quitting) return;
    Job();
    SetState(Done);
  }
}

}  // namespace sondrix
