#include <pthread.h>

#include <new>

#include "platform/platform.h"
#include "platform/posix/event_state.h"

namespace platform {
namespace {

EventState* State(void* handle) { return static_cast<EventState*>(handle); }

} // namespace

// Threads: any.
Event::Event() : handle_(new (std::nothrow) EventState) {}

// Threads: the owner, once no thread waits on the event any more.
Event::~Event() {
  if (EventState* state = State(handle_)) {
    pthread_mutex_destroy(&state->mutex);
    delete state;
  }
}

bool Event::Valid() const { return handle_ != nullptr; }

// Threads: any, the ASIO thread included: this event's lock and the wake-up
// of the threads waiting on it, no allocation.
void Event::Set() {
  EventState* state = State(handle_);
  if (state == nullptr) {
    return;
  }
  pthread_mutex_lock(&state->mutex);
  if (!state->signalled) {
    // Already signalled means every waiter was woken by that Set.
    state->signalled = true;
    ++state->sets;
    for (WaiterLink* link = state->waiters; link != nullptr; link = link->next) {
      link->waiter->Wake();
    }
  }
  pthread_mutex_unlock(&state->mutex);
}

// Threads: any.
void Event::Reset() {
  EventState* state = State(handle_);
  if (state == nullptr) {
    return;
  }
  pthread_mutex_lock(&state->mutex);
  state->signalled = false;
  pthread_mutex_unlock(&state->mutex);
}

// Threads: any; not on the ASIO thread unless timeoutMs is 0.
bool Event::Wait(uint32_t timeoutMs) {
  Event* self = this;
  return WaitAny(&self, 1, timeoutMs) == 0;
}

// Threads: any.
bool Event::IsSet() const {
  EventState* state = State(handle_);
  if (state == nullptr) {
    return false;
  }
  pthread_mutex_lock(&state->mutex);
  const bool signalled = state->signalled;
  pthread_mutex_unlock(&state->mutex);
  return signalled;
}

} // namespace platform
