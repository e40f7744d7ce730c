#include "playback/play_tickets.h"

void PlayTickets::Open() {
  platform::ScopedLock hold(lock);
  alive = true;
  halting = false;
}

void PlayTickets::BeginHalt() {
  platform::ScopedLock hold(lock);
  halting = true;
}

void PlayTickets::Close() {
  platform::ScopedLock hold(lock);
  closed = true;
}

bool PlayTickets::Finish(uint64_t served) {
  platform::ScopedLock hold(lock);
  // Waiters whose play this was return; those whose play is still to come
  // wait on.
  finished.Advance(served);
  return !closed;
}

bool PlayTickets::Retire(Retirement retirement) {
  platform::ScopedLock hold(lock);
  if (retirement == Retirement::OncePlaysServed && !closed && finished.Count() != requested) {
    return false;
  }
  alive = false;
  finished.Advance(requested);
  return true;
}
