#include "platform/platform.h"

namespace platform {
namespace {
// A waiter re-checks the count at least this often: another waiter may reset
// the event between this waiter's check and its wait.
constexpr uint32_t kRecheckMs = 20;
} // namespace

void Progress::Advance(uint64_t count) {
  ScopedLock hold(lock_);
  if (count > reached_) {
    reached_ = count;
  }
  advanced_.Set();
}

uint64_t Progress::Count() {
  ScopedLock hold(lock_);
  return reached_;
}

// A signal that came for a lower count is cleared by the waiter that finds
// its own count unreached: every waiter learns of its count through the
// count, not the event, so it never spins on a signalled event.
void Progress::Await(uint64_t count) {
  for (;;) {
    {
      ScopedLock hold(lock_);
      if (reached_ >= count) {
        return;
      }
      advanced_.Reset();
    }
    if (!advanced_.Wait(kRecheckMs) && !advanced_.Valid()) {
      SleepMs(1);
    }
  }
}

} // namespace platform
