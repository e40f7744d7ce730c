#include <errno.h>
#include <time.h>

#include "platform/platform.h"
#include "platform/posix/deadline.h"

namespace platform {

// Threads: any but the ASIO thread.
void SleepMs(uint32_t ms) {
  // An absolute end, so that signals that interrupt the sleep do not stretch it.
  const timespec until = MonotonicTimeAfter(ms);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

} // namespace platform
