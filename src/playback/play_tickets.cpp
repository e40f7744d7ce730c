#include "playback/play_tickets.h"

namespace {
// A waiter re-checks its ticket at least this often: another waiter may reset
// the done event between this waiter's check and its wait.
constexpr uint32_t kDoneRecheckMs = 20;
} // namespace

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
  // Every waiter re-checks its ticket against the count: those whose play
  // this was return, those whose play is still to come clear the signal.
  finished = served;
  doneEvent.Set();
  return !closed;
}

bool PlayTickets::Retire(bool force) {
  platform::ScopedLock hold(lock);
  if (!force && !closed && finished != requested) {
    return false;
  }
  alive = false;
  finished = requested;
  doneEvent.Set();
  return true;
}

// A signal that came for an earlier play is cleared by the waiter that finds
// its own play unfinished: every earlier ticket learns of its end through the
// count, not the event.
void PlayTickets::Wait(uint64_t ticket) {
  for (;;) {
    {
      platform::ScopedLock hold(lock);
      if (finished >= ticket) {
        return;
      }
      doneEvent.Reset();
    }
    doneEvent.Wait(kDoneRecheckMs);
  }
}
