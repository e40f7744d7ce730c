// The state behind one POSIX Event: one word that a Set changes and a wait
// sleeps on (a Linux futex), so that Set takes no lock and wakes sleeping
// threads with one system call, fit for the ASIO thread.
//
// The word counts the Sets from bit 2 up and carries two flags: signalled,
// and "some thread may sleep on me". A waiter that finds the count changed
// since it began was released by that Set even if a Reset followed before it
// woke, as a Win32 manual-reset event releases every thread waiting when it
// is set. A Set reads nothing of the event after its one exchange, so a
// waiter it released may destroy the event at once.
//
// A wait on one event sleeps on that event's word. A wait on several sleeps
// on one word of the process that a Set moves while such a wait sleeps: a
// futex sleeps on one word only, and such waits are few.
#ifndef PLATFORM_POSIX_EVENT_STATE_H
#define PLATFORM_POSIX_EVENT_STATE_H

#include <atomic>
#include <cstdint>

#include "platform/posix/deadline.h"

namespace platform {

class WakeWord {
public:
  static constexpr uint32_t kSignalled = 1;
  static constexpr uint32_t kSleepers = 2;
  static constexpr uint32_t kOneStep = 4;

  // The word without the sleepers' flag.
  uint32_t Load() const { return word_.load() & ~kSleepers; }

  // Any thread, the ASIO thread included: no lock. Adds one step, sets the
  // signalled flag when asked, and wakes the sleepers, if any, with one
  // system call that touches no memory. False (nothing changed) when
  // `signal` and the word is signalled already.
  bool Step(bool signal);
  // Step(false) while some thread may sleep on the word.
  void StepIfMarked() {
    if ((word_.load() & kSleepers) != 0) {
      Step(false);
    }
  }
  // Any thread: the signalled flag cleared.
  void Clear() { word_.fetch_and(~kSignalled); }

  // The sleeper's side: marks the word and returns what to sleep on. The
  // mark comes before the sleeper looks at what it waits for, and a Step
  // changes its word before it looks anywhere else, so one of the two always
  // sees the other.
  uint32_t Mark() { return word_.fetch_or(kSleepers) | kSleepers; }
  // Sleeps while the word still holds `marked`, until woken (perhaps
  // spuriously) or the deadline; false once the time is up.
  bool Sleep(uint32_t marked, const Deadline& deadline);

private:
  std::atomic<uint32_t> word_{0};
};

struct EventState {
  WakeWord state;
};

// The word of the waits on several events.
WakeWord& SeveralEventsWord();

} // namespace platform

#endif
