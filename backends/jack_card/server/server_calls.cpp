/*
 * Runs queued calls on one worker thread and lets a caller wait a bounded time for its own. Post
 * and Wait both number their calls by raising queued, and the worker raises done after each, so a
 * call has ended once done reaches its number. The thread holds its own reference to the state,
 * which therefore outlives a ServerCalls that detached it.
 */
#include "server/server_calls.h"

#include <new>
#include <system_error>

namespace jcard {

std::unique_ptr<ServerCalls> ServerCalls::Make() {
  try {
    return std::unique_ptr<ServerCalls>(new ServerCalls(std::make_shared<State>()));
  } catch (const std::system_error&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

ServerCalls::ServerCalls(std::shared_ptr<State> state)
    : state_(std::move(state)), thread_(&ServerCalls::Serve, state_) {}

ServerCalls::~ServerCalls() {
  bool stuck = false;
  {
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->quit = true;
    stuck = state_->stuck;
  }
  state_->wake.notify_all();
  // A stuck call ends, if ever, when the server wakes; the thread then runs
  // what is queued (a client's close) and ends.
  if (stuck) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void ServerCalls::Serve(std::shared_ptr<State> state) {
  std::unique_lock<std::mutex> lock(state->mutex);
  for (;;) {
    state->wake.wait(lock, [&] { return state->quit || !state->calls.empty(); });
    // Quit alone does not end the thread: calls still queued run first.
    if (state->calls.empty()) return;
    std::function<void()> call = std::move(state->calls.front());
    state->calls.pop_front();
    lock.unlock();
    call();
    // Frees what the call captured outside the lock, and before its waiter can resume.
    call = nullptr;
    lock.lock();
    ++state->done;
    state->wake.notify_all();
  }
}

void ServerCalls::Post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->calls.push_back(std::move(call));
    ++state_->queued;
  }
  state_->wake.notify_all();
}

bool ServerCalls::Wait(std::function<void()> call) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  if (state_->stuck) return false;
  state_->calls.push_back(std::move(call));
  const uint64_t mine = ++state_->queued;
  state_->wake.notify_all();
  // The bound covers calls queued ahead too: with done at 4 and a posted call as 5, this call is 6
  // and waits for both.
  if (state_->wake.wait_for(lock, kBound, [&] { return state_->done >= mine; })) return true;
  state_->stuck = true;
  return false;
}

bool ServerCalls::Stuck() const {
  std::lock_guard<std::mutex> hold(state_->mutex);
  return state_->stuck;
}

} // namespace jcard
