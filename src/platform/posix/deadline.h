// Time-outs measured on the monotonic clock, so that a change of the wall
// clock neither cuts a wait short nor stretches it.
#ifndef PLATFORM_POSIX_DEADLINE_H
#define PLATFORM_POSIX_DEADLINE_H

#include <pthread.h>
#include <time.h>

#include <cstdint>

#include "platform/platform.h"

namespace platform {

// A condition variable whose timed waits read the monotonic clock.
inline void InitMonotonicCondition(pthread_cond_t& condition) {
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&condition, &attributes);
  pthread_condattr_destroy(&attributes);
}

inline timespec MonotonicTimeAfter(uint32_t ms) {
  timespec at;
  clock_gettime(CLOCK_MONOTONIC, &at);
  at.tv_sec += static_cast<time_t>(ms / 1000);
  at.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (at.tv_nsec >= 1000000000L) {
    at.tv_sec += 1;
    at.tv_nsec -= 1000000000L;
  }
  return at;
}

// The end of a wait of `timeoutMs` (kInfinite: none) from the moment it is made.
class Deadline {
public:
  explicit Deadline(uint32_t timeoutMs)
      : timeoutMs_(timeoutMs),
        at_(timeoutMs == kInfinite ? timespec{} : MonotonicTimeAfter(timeoutMs)) {}

  // Sleeps on `condition`, whose `mutex` the caller holds, until it is woken
  // (perhaps spuriously) or the time is up. False once the time is up: the
  // caller then looks at its state a last time and gives up.
  bool Sleep(pthread_cond_t& condition, pthread_mutex_t& mutex) const {
    if (timeoutMs_ == 0) {
      return false;
    }
    if (timeoutMs_ == kInfinite) {
      pthread_cond_wait(&condition, &mutex);
      return true;
    }
    return pthread_cond_timedwait(&condition, &mutex, &at_) == 0;
  }

  // The end as an absolute time on the monotonic clock; null for none.
  const timespec* At() const { return timeoutMs_ == kInfinite ? nullptr : &at_; }

  bool Expired() const {
    if (timeoutMs_ == kInfinite) {
      return false;
    }
    if (timeoutMs_ == 0) {
      return true;
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > at_.tv_sec || (now.tv_sec == at_.tv_sec && now.tv_nsec >= at_.tv_nsec);
  }

private:
  uint32_t timeoutMs_;
  timespec at_;
};

} // namespace platform

#endif
