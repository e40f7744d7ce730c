#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>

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

WakeWord::Slept WakeWord::SleepOnAny(WakeWord* const* words, const uint32_t* marked, int count,
                                     const Deadline& deadline) {
  if (deadline.Expired()) {
    return Slept::kTimedOut;
  }
  futex_waitv waiters[8] = {};
  for (int i = 0; i < count && i < 8; ++i) {
    waiters[i].val = marked[i];
    waiters[i].uaddr = reinterpret_cast<uintptr_t>(&words[i]->word_);
    waiters[i].flags = FUTEX_32 | FUTEX_PRIVATE_FLAG;
  }
  // An absolute time on the monotonic clock, as FUTEX_WAIT_BITSET takes.
  const long result = syscall(SYS_futex_waitv, waiters, static_cast<unsigned>(count), 0u,
                              deadline.At(), CLOCK_MONOTONIC);
  if (result >= 0) {
    return Slept::kWoken;
  }
  if (errno == ENOSYS) {
    return Slept::kUnsupported;
  }
  return errno == ETIMEDOUT ? Slept::kTimedOut : Slept::kWoken;
}

WakeWord& SeveralEventsWord() { return severalEventsWord; }

} // namespace platform
