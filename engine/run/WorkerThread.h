#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "sondrix/Threads.h"

namespace sondrix {

// A thread that runs the same job over and over, one run at a time, for the thread that owns it.
// A wait for a run or for the next one spins before it sleeps, about a chunk's time in a walk at
// the most: a wake through the kernel costs from some 10 microseconds to far more on a virtual
// machine. Each side learns from its own waits how long to spin: where the other side is held up
// (a writer on a slow pipe or disk) the spin shrinks to a few microseconds and the wait sleeps.
class TWorkerThread {
 public:
  // Without a thread (the system refused one), Started is false and Run must not be called.
  explicit TWorkerThread(std::function<void()> job);
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;
  // Waits for the run under way, then ends the thread.
  ~TWorkerThread();

  bool Started() const { return Thread.joinable(); }

  // The job of the runs from now on, for a thread that serves one owner after another. Only
  // while no run is under way (before the first Run, or after Wait).
  void SetJob(std::function<void()> job) { Job = std::move(job); }

  // Whether waits spin before they sleep (they do with more than one processor). Where more
  // threads are busy than there are processors, a spin takes a processor from one of them.
  void SetSpinning(bool spinning);

  // Starts a run of the job. What the owner wrote before is seen by the job; one run at a time.
  void Run();
  // Returns once the run is done; what the job wrote is then seen here.
  void Wait();

 private:
  enum : int { Idle, Asked, Done, Quitting };
  // How long one side's next wait spins. A wait that outlasted the longest spin halves it, down to
  // a 64th of the longest; one that ended within the longest doubles it again. Waits that all
  // outlast it (a writer blocked on a slow pipe) then cost a few microseconds each, while waits
  // that end in time keep their spin.
  class TSpinBudget {
   public:
    std::chrono::microseconds For(std::chrono::microseconds longest) const;
    void Learn(std::chrono::steady_clock::duration waited, std::chrono::microseconds longest);

   private:
    std::chrono::microseconds Spin = std::chrono::microseconds::max();
  };
  // Changes are made under the mutex, so that a thread about to sleep on the condition cannot
  // miss one; the spin before reads the state without it.
  void SetState(int state);
  // Waits until the state is no longer `from`; returns the new state.
  int AwaitChange(int from, TSpinBudget& budget);
  // Spins for up to `spinFor` while the state is `from`; returns the last state seen.
  int SpinWhile(int from, std::chrono::microseconds spinFor) const;
  void Serve();

  std::function<void()> Job;
  const std::chrono::microseconds DefaultSpin;
  std::atomic<std::chrono::microseconds::rep> SpinFor;
  std::atomic<int> State{Idle};
  TSpinBudget OwnerSpin;   // Wait's, on the owner's thread
  TSpinBudget WorkerSpin;  // Serve's, on this one's
  std::mutex Mutex;
  std::condition_variable Changed;
  std::thread Thread;  // last: it starts once everything above exists
};

}  // namespace sondrix
