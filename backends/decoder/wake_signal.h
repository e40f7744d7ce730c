// How a reader of a stream wakes the read-ahead thread: a counting signal
// that one thread waits on with a time limit and any thread posts. Posting is
// real-time safe (no lock, no allocation: a semaphore). Should the system
// refuse the semaphore, a wait only sleeps out its time limit and a post does
// nothing, so the read-ahead falls back to looking at its streams on a timer.
#ifndef BACKENDS_DECODER_WAKE_SIGNAL_H
#define BACKENDS_DECODER_WAKE_SIGNAL_H

#include <cstdint>

namespace decoder_library {

class WakeSignal {
public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // Any thread. Real-time safe.
  void Post();
  // Returns after a post (taking it) or after `milliseconds`.
  void Wait(uint32_t milliseconds);

private:
  void* semaphore_; // the platform's semaphore; null when the system refused one
};

} // namespace decoder_library

#endif
