#include <new>

#include "platform/platform.h"
#include "platform/posix/deadline.h"
#include "platform/posix/event_board.h"

namespace platform {
namespace {

EventState* State(void* handle) { return static_cast<EventState*>(handle); }

} // namespace

EventBoard::EventBoard() { InitMonotonicCondition(changed); }

EventBoard& TheEventBoard() {
  // Trivially destructible, so no exit-time destructor runs on it.
  static EventBoard board;
  return board;
}

// Threads: any. The board is made here at the latest, so that a first Set
// from the ASIO thread never runs its initialisation.
Event::Event() : handle_(new (std::nothrow) EventState) { TheEventBoard(); }

// Threads: the owner, once no thread waits on the event any more.
Event::~Event() { delete State(handle_); }

bool Event::Valid() const { return handle_ != nullptr; }

// Threads: any, the ASIO thread included: a short lock, no allocation.
void Event::Set() {
  EventState* state = State(handle_);
  if (state == nullptr) {
    return;
  }
  EventBoard& board = TheEventBoard();
  pthread_mutex_lock(&board.mutex);
  if (!state->signalled) {
    // Already signalled means no thread sleeps on it: nothing to wake.
    state->signalled = true;
    ++state->sets;
    pthread_cond_broadcast(&board.changed);
  }
  pthread_mutex_unlock(&board.mutex);
}

// Threads: any.
void Event::Reset() {
  EventState* state = State(handle_);
  if (state == nullptr) {
    return;
  }
  EventBoard& board = TheEventBoard();
  pthread_mutex_lock(&board.mutex);
  state->signalled = false;
  pthread_mutex_unlock(&board.mutex);
}

// Threads: any; not on the ASIO thread unless timeoutMs is 0.
bool Event::Wait(uint32_t timeoutMs) {
  Event* self = this;
  return WaitAny(&self, 1, timeoutMs) == 0;
}

// Threads: any.
bool Event::IsSet() const {
  const EventState* state = State(handle_);
  if (state == nullptr) {
    return false;
  }
  EventBoard& board = TheEventBoard();
  pthread_mutex_lock(&board.mutex);
  const bool signalled = state->signalled;
  pthread_mutex_unlock(&board.mutex);
  return signalled;
}

} // namespace platform
