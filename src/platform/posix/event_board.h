// The state behind every Event of the process: one flag per event and one
// lock and condition variable shared by all of them.
//
// Why one shared pair: WaitAny must look at several events at one instant
// and must not miss a Set while it sleeps. With a single lock, a waiter
// checks all its flags and goes to sleep atomically, and Set broadcasts
// under the same lock, so no wake-up can fall between the check and the
// sleep, whatever events a wait combines. Set stays a lock, two stores and a
// broadcast: no allocation, no list to walk, fit for the ASIO thread. The
// price is that every Set wakes every waiter of the process, which re-checks
// and sleeps again; the module has a handful of waiting threads and signals
// rarely, so that costs nothing measurable.
#ifndef PLATFORM_POSIX_EVENT_BOARD_H
#define PLATFORM_POSIX_EVENT_BOARD_H

#include <pthread.h>

#include <cstdint>

namespace platform {

struct EventState {
  bool signalled = false;
  // Counts every Set. A waiter that finds it changed since it began was
  // released by that Set even if a Reset followed before it woke, as a
  // Win32 manual-reset event releases every thread waiting when it is set.
  uint32_t sets = 0;
};

struct EventBoard {
  EventBoard();
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed; // broadcast on every Set that signals
};

// Made on first use and never destroyed: threads left running at exit may
// still wait on it.
EventBoard& TheEventBoard();

} // namespace platform

#endif
