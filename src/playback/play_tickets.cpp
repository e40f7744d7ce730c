#include "playback/play_tickets.h"

namespace playback {

void PlayTickets::Open() {
  platform::ScopedLock hold(lock_);
  alive_ = true;
  halting_ = false;
}

void PlayTickets::BeginHalt() {
  platform::ScopedLock hold(lock_);
  halting_ = true;
}

void PlayTickets::Close() {
  platform::ScopedLock hold(lock_);
  closed_ = true;
}

bool PlayTickets::Finish(uint64_t served) {
  platform::ScopedLock hold(lock_);
  // Waiters whose play this was return; those whose play is still to come
  // wait on.
  finished_.Advance(served);
  return !closed_;
}

bool PlayTickets::Retire(Retirement retirement) {
  platform::ScopedLock hold(lock_);
  if (retirement == Retirement::kOncePlaysServed && !closed_ && finished_.Count() != requested_) {
    return false;
  }
  alive_ = false;
  finished_.Advance(requested_);
  return true;
}

} // namespace playback
