#include <pthread.h>

#include <functional>

#include "platform/platform.h"
#include "platform/posix/deadline.h"
#include "platform/posix/event_state.h"

namespace platform {
namespace {

constexpr int kMaxWaitCount = 8;

// The distinct events of one wait in address order, the order in which
// every wait takes their locks.
class OrderedEvents {
public:
  OrderedEvents(EventState* const* states, int count) {
    for (int position = 0; position < count; ++position) {
      Insert(states[position]);
    }
  }

  void LockAll() {
    for (int i = 0; i < count_; ++i) {
      pthread_mutex_lock(&events_[i]->mutex);
    }
  }

  void UnlockAll() {
    for (int i = count_; i-- > 0;) {
      pthread_mutex_unlock(&events_[i]->mutex);
    }
  }

  // With every lock held: puts `waiter` first in each event's list.
  void Register(Waiter& waiter, WaiterLink* links) {
    for (int i = 0; i < count_; ++i) {
      WaiterLink& link = links[i];
      link.waiter = &waiter;
      link.previous = nullptr;
      link.next = events_[i]->waiters;
      if (link.next != nullptr) {
        link.next->previous = &link;
      }
      events_[i]->waiters = &link;
    }
  }

  // With every lock held: takes the links of Register out again.
  void Unregister(WaiterLink* links) {
    for (int i = 0; i < count_; ++i) {
      WaiterLink& link = links[i];
      if (link.previous != nullptr) {
        link.previous->next = link.next;
      } else {
        events_[i]->waiters = link.next;
      }
      if (link.next != nullptr) {
        link.next->previous = link.previous;
      }
    }
  }

private:
  // A wait may name one event twice; it is locked and registered once.
  void Insert(EventState* state) {
    const std::less<EventState*> before;
    int at = count_;
    while (at > 0 && before(state, events_[at - 1])) {
      --at;
    }
    if (at > 0 && events_[at - 1] == state) {
      return;
    }
    for (int i = count_; i > at; --i) {
      events_[i] = events_[i - 1];
    }
    events_[at] = state;
    ++count_;
  }

  EventState* events_[kMaxWaitCount];
  int count_ = 0;
};

// The lowest position whose event is signalled now or was set since the
// wait began; -1 for none. Called with the locks of all the events held.
int LowestReleased(EventState* const* states, const uint32_t* setsAtStart, int count) {
  for (int position = 0; position < count; ++position) {
    if (states[position]->signalled || states[position]->sets != setsAtStart[position]) {
      return position;
    }
  }
  return -1;
}

} // namespace

// Threads: any; not on the ASIO thread unless timeoutMs is 0, which takes
// the events' locks only.
int WaitAny(Event* const* events, int count, uint32_t timeoutMs) {
  if (events == nullptr || count < 1 || count > kMaxWaitCount) {
    return kWaitFailed;
  }
  EventState* states[kMaxWaitCount];
  for (int position = 0; position < count; ++position) {
    if (events[position] == nullptr || events[position]->handle_ == nullptr) {
      return kWaitFailed;
    }
    states[position] = static_cast<EventState*>(events[position]->handle_);
  }

  const Deadline deadline(timeoutMs);
  OrderedEvents ordered(states, count);
  ordered.LockAll();
  uint32_t setsAtStart[kMaxWaitCount];
  for (int position = 0; position < count; ++position) {
    setsAtStart[position] = states[position]->sets;
  }
  int released = LowestReleased(states, setsAtStart, count);
  if (released >= 0 || timeoutMs == 0) {
    ordered.UnlockAll();
    return released < 0 ? kWaitTimedOut : released;
  }

  // Registered before the locks are let go: a Set from here on wakes it.
  Waiter waiter;
  WaiterLink links[kMaxWaitCount];
  ordered.Register(waiter, links);
  ordered.UnlockAll();
  waiter.Sleep(deadline);
  // Woken means a Set moved a count; at the time-out this is the last look.
  ordered.LockAll();
  released = LowestReleased(states, setsAtStart, count);
  ordered.Unregister(links);
  ordered.UnlockAll();
  return released < 0 ? kWaitTimedOut : released;
}

} // namespace platform
