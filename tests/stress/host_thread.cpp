/*
 * Runs queued jobs one at a time on a thread of its own. One mutex guards the queue and both
 * flags, and is released while a job runs, so Post and Idle never wait for a job to end.
 */
#include "host_thread.h"

namespace stress {

HostThread::HostThread() : thread_([this] { Run(); }) {}

HostThread::~HostThread() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool HostThread::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (jobs_.size() >= kQueue) return false;
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
  return true;
}

bool HostThread::Idle() {
  std::lock_guard<std::mutex> hold(mutex_);
  return jobs_.empty() && !busy_;
}

void HostThread::Run() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    changed_.wait(hold, [this] { return quit_ || !jobs_.empty(); });
    // The wait ends with an empty queue only when quit_ is set, so jobs still queued at
    // destruction run first.
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    // Set before the lock is dropped: otherwise Idle could see an empty queue while this job still
    // runs.
    busy_ = true;
    hold.unlock();
    job();
    hold.lock();
    busy_ = false;
  }
}

} // namespace stress
