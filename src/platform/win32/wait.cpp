#include <windows.h>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr int kMaxWaitCount = 8;
static_assert(kMaxWaitCount <= MAXIMUM_WAIT_OBJECTS, "the kernel waits on this many at most");

} // namespace

// Threads: any; not on the ASIO thread unless timeoutMs is 0.
// WaitForMultipleObjects reports the lowest signalled position itself.
int WaitAny(Event* const* events, int count, uint32_t timeoutMs) {
  if (events == nullptr || count < 1 || count > kMaxWaitCount) {
    return kWaitFailed;
  }
  HANDLE handles[kMaxWaitCount];
  for (int position = 0; position < count; ++position) {
    if (events[position] == nullptr || events[position]->handle_ == nullptr) {
      return kWaitFailed;
    }
    handles[position] = events[position]->handle_;
  }
  const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(count), handles, FALSE, timeoutMs);
  if (result < WAIT_OBJECT_0 + static_cast<DWORD>(count)) {
    return static_cast<int>(result - WAIT_OBJECT_0);
  }
  return result == WAIT_TIMEOUT ? kWaitTimedOut : kWaitFailed;
}

} // namespace platform
