#include "run/WorkerThread.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#if defined(__SSE2__) && !defined(SONDRIX_SCALAR_ONLY)
#include <emmintrin.h>
#define SONDRIX_SPIN_PAUSE 1
#endif

#include "sondrix/Threads.h"

namespace sondrix {

namespace {

// A round of a spin tells the processor so: the other thread of its core runs meanwhile, and the
// loop leaves the pipeline without a misspeculated exit. Nothing where the processor has no hint.
inline void SpinHint() {
#if defined(SONDRIX_SPIN_PAUSE)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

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
    SpinHint();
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
