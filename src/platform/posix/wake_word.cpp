#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/posix/event_state.h"

namespace platform {
namespace {

// Constant-initialised (atomics with constant values) and trivially destroyed: there from the first
// wait to the last, during exit too, without an allocation.
WakeWord severalEventsWord;

long Futex(std::atomic<uint32_t>* word, int operation, uint32_t value, const timespec* at) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex is a plain word");
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), operation | FUTEX_PRIVATE_FLAG,
                 value, at, nullptr, FUTEX_BITSET_MATCH_ANY);
}

} // namespace

bool WakeWord::Step(bool signal) {
  uint32_t word = word_.load();
  uint32_t next = 0;
  do {
    if (signal && (word & kSignalled) != 0) {
      return false;
    }
    next = ((word + kOneStep) & ~kSleepers) | (signal ? kSignalled : 0) | (word & kSignalled);
  } while (!word_.compare_exchange_weak(word, next));
  if ((word & kSleepers) != 0) {
    // A private futex wake-up only hashes the address: the word may be gone.
    Futex(&word_, FUTEX_WAKE, INT_MAX, nullptr);
  }
  return true;
}

bool WakeWord::Sleep(uint32_t marked, const Deadline& deadline) {
  if (deadline.Expired()) {
    return false;
  }
  // FUTEX_WAIT_BITSET takes an absolute time on the monotonic clock.
  const long result = Futex(&word_, FUTEX_WAIT_BITSET, marked, deadline.At());
  return result == 0 || errno != ETIMEDOUT;
}

WakeWord& SeveralEventsWord() { return severalEventsWord; }

} // namespace platform
