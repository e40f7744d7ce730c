// The state behind one POSIX Event: its own lock, its flag and the list of
// the waits sleeping on it, so that a Set wakes only the threads that wait
// on that event.
//
// A wait on several events locks them all, in address order, rather than
// keep a generation count: with every lock held it reads all its flags at
// one instant and registers with each event before any Set can come
// between, and the one order keeps two waits from deadlocking. A generation
// count would need a retry loop to find one instant across the events. A
// wait holds at most 8 locks, briefly; Set takes only its own event's lock
// and, in turn, the wake-up lock of each thread waiting on that event.
#ifndef PLATFORM_POSIX_EVENT_STATE_H
#define PLATFORM_POSIX_EVENT_STATE_H

#include <pthread.h>

#include <cstdint>

#include "platform/posix/deadline.h"

namespace platform {

// One sleeping wait: lives on the waiting thread's stack for one wait. Its
// lock is taken last, under an event's lock, and never held while taking one.
class Waiter {
public:
  Waiter() {
    pthread_mutex_init(&mutex_, nullptr);
    InitMonotonicCondition(wake_);
  }
  ~Waiter() {
    pthread_cond_destroy(&wake_);
    pthread_mutex_destroy(&mutex_);
  }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  // Threads: a setter, holding the lock of one of the wait's events.
  void Wake() {
    pthread_mutex_lock(&mutex_);
    woken_ = true;
    pthread_cond_signal(&wake_);
    pthread_mutex_unlock(&mutex_);
  }

  // Threads: the waiting thread, holding no event's lock. Returns once a Set
  // woke it or the time is up.
  void Sleep(const Deadline& deadline) {
    pthread_mutex_lock(&mutex_);
    while (!woken_ && deadline.Sleep(wake_, mutex_)) {
    }
    pthread_mutex_unlock(&mutex_);
  }

private:
  pthread_mutex_t mutex_;
  pthread_cond_t wake_;
  bool woken_ = false; // guarded by mutex_
};

// One wait's entry in one event's list of waiters.
struct WaiterLink {
  Waiter* waiter = nullptr;
  WaiterLink* previous = nullptr;
  WaiterLink* next = nullptr;
};

struct EventState {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER; // guards everything below
  bool signalled = false;
  // Counts every Set. A waiter that finds it changed since it began was
  // released by that Set even if a Reset followed before it woke, as a
  // Win32 manual-reset event releases every thread waiting when it is set.
  uint32_t sets = 0;
  WaiterLink* waiters = nullptr; // the waits sleeping on this event
};

} // namespace platform

#endif
