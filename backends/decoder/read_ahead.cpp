#include "read_ahead.h"

#include <algorithm>

namespace decoder_library {

ReadAhead::~ReadAhead() {
  std::thread ending;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
    ending = std::move(thread_);
  }
  signal_.Post();
  if (ending.joinable()) ending.join();
}

void ReadAhead::Add(Client* client) {
  std::lock_guard<std::mutex> life(lifecycle_);
  std::lock_guard<std::mutex> hold(lock_);
  clients_.push_back(client);
  if (thread_.joinable()) return;
  try {
    thread_ = std::thread(&ReadAhead::Run, this);
  } catch (...) {
    clients_.pop_back();
    throw;
  }
}

void ReadAhead::Remove(Client* client) {
  std::lock_guard<std::mutex> life(lifecycle_);
  std::thread ending;
  {
    std::unique_lock<std::mutex> hold(lock_);
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
    released_.wait(hold, [&] { return current_ != client; });
    if (!clients_.empty() || !thread_.joinable()) return;
    stop_ = true;
    ending = std::move(thread_);
  }
  signal_.Post();
  ending.join();
  std::lock_guard<std::mutex> hold(lock_);
  stop_ = false;
}

// Any thread. Real-time safe: one exchange and at most a semaphore post.
void ReadAhead::Wake() {
  // Pairs with the exchange in Run, on the same flag: either this one comes
  // later and finds the thread about to sleep, or the thread's comes later,
  // acquires this one, and its look at its clients sees the room the reader
  // made before it. (No fences: ThreadSanitizer cannot follow them.)
  if (sleeping_.exchange(false, std::memory_order_acq_rel)) signal_.Post();
}

void ReadAhead::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stop_) {
    bool worked = false;
    for (size_t i = 0; i < clients_.size() && !stop_; ++i) {
      Client* client = clients_[i];
      current_ = client;
      hold.unlock();
      worked = client->FillStep() || worked;
      client->Report();
      hold.lock();
      current_ = nullptr;
      released_.notify_all();
    }
    if (worked || stop_) continue;
    sleeping_.exchange(true, std::memory_order_acq_rel);
    const bool wanted =
        std::any_of(clients_.begin(), clients_.end(), [](Client* c) { return c->WantsFill(); });
    if (!wanted) {
      hold.unlock();
      signal_.Wait(kPollMilliseconds);
      hold.lock();
    }
    sleeping_.store(false, std::memory_order_relaxed);
  }
}

} // namespace decoder_library
