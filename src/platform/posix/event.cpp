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
Event::~Event() { delete State(handle_); }

bool Event::Valid() const { return handle_ != nullptr; }

// Threads: any, the ASIO thread included: no lock, no allocation; a futex
// wake-up only while some thread sleeps on the event.
void Event::Set() {
  EventState* state = State(handle_);
  if (state == nullptr) {
    return;
  }
  // Already signalled means every waiter was woken by that Set.
  if (state->state.Step(true)) {
    SeveralEventsWord().StepIfMarked();
  }
}

// Threads: any.
void Event::Reset() {
  EventState* state = State(handle_);
  if (state == nullptr) {
    return;
  }
  state->state.Clear();
}

// Threads: any; not on the ASIO thread unless timeoutMs is 0.
bool Event::Wait(uint32_t timeoutMs) {
  Event* self = this;
  return WaitAny(&self, 1, timeoutMs) == 0;
}

// Threads: any.
bool Event::IsSet() const {
  EventState* state = State(handle_);
  return state != nullptr && (state->state.Load() & WakeWord::kSignalled) != 0;
}

} // namespace platform
