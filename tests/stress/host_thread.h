// A host thread that runs the jobs the main thread posts to it, in order.
// The main thread chooses every job from its own random sequence, so a seed
// gives the same jobs again; only their timing differs.
#ifndef TESTS_STRESS_HOST_THREAD_H
#define TESTS_STRESS_HOST_THREAD_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace stress {

class HostThread {
public:
  static constexpr size_t kQueue = 3;

  HostThread();
  ~HostThread(); // finishes the jobs posted, then ends

  // Main thread. False when the queue is full.
  bool Post(std::function<void()> job);
  // Any thread: nothing queued and nothing running.
  bool Idle();

private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;
};

} // namespace stress

#endif
