#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace sondrix {

// Starts a thread with every signal blocked, so that signals stay with the thread that started
// the run (a stop request is its business) and none lands here before it runs. Raises
// std::system_error when the system refuses a thread.
std::thread StartThreadWithoutSignals(std::function<void()> body);

// The processors this process may use (at least 1): those it may run on, no more than its
// container's CPU quota grants (see CgroupCpuLimit).
unsigned AvailableProcessors();

// A thread that runs the same job over and over, one run at a time, for the thread that owns it.
// Waiting for a run or for the next one spins for up to a millisecond, about a chunk's time in a
// walk, before it sleeps: a wake through the kernel costs from some 10 microseconds to far more on
// a virtual machine.
class TWorkerThread {
 public:
  // Without a thread (the system refused one), Started is false and Run must not be called.
  explicit TWorkerThread(std::function<void()> job);
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;
  // Waits for the run under way, then ends the thread.
  ~TWorkerThread();

  bool Started() const { return Thread.joinable(); }

  // Starts a run of the job. What the owner wrote before is seen by the job; one run at a time.
  void Run();
  // Returns once the run is done; what the job wrote is then seen here.
  void Wait();

 private:
  enum : int { Idle, Asked, Done, Quitting };
  // Changes are made under the mutex, so that a thread about to sleep on the condition cannot
  // miss one; the spin before reads the state without it.
  void SetState(int state);
  // Waits until the state is no longer `from`; returns the new state.
  int AwaitChange(int from);
  void Serve();

  std::function<void()> Job;
  std::chrono::microseconds SpinFor;
  std::atomic<int> State{Idle};
  std::mutex Mutex;
  std::condition_variable Changed;
  std::thread Thread;  // last: it starts once everything above exists
};

}  // namespace sondrix
