#include "platform/platform.h"
#include "platform/posix/deadline.h"
#include "platform/posix/event_board.h"

namespace platform {
namespace {

constexpr int kMaxWaitCount = 8;

// The lowest position whose event is signalled now or was set since the
// wait began; -1 for none. Called with the board's lock held.
int LowestReleased(EventState* const* states, const uint32_t* setsAtStart, int count) {
  for (int position = 0; position < count; ++position) {
    if (states[position]->signalled || states[position]->sets != setsAtStart[position]) {
      return position;
    }
  }
  return -1;
}

} // namespace

// Threads: any; not on the ASIO thread unless timeoutMs is 0.
int WaitAny(Event* const* events, int count, uint32_t timeoutMs) {
  if (events == nullptr || count < 1 || count > kMaxWaitCount) {
    return kWaitFailed;
  }
  EventState* states[kMaxWaitCount];
  for (int position = 0; position < count; ++position) {
    if (events[position] == nullptr || events[position]->handle_ == nullptr) {
      return kWaitFailed;
    }
    states[position] = static_cast<EventState*>(events[position]->handle_);
  }

  const Deadline deadline(timeoutMs);
  EventBoard& board = TheEventBoard();
  pthread_mutex_lock(&board.mutex);
  uint32_t setsAtStart[kMaxWaitCount];
  for (int position = 0; position < count; ++position) {
    setsAtStart[position] = states[position]->sets;
  }
  int released = LowestReleased(states, setsAtStart, count);
  while (released < 0 && deadline.Sleep(board.changed, board.mutex)) {
    released = LowestReleased(states, setsAtStart, count);
  }
  if (released < 0) {
    released = LowestReleased(states, setsAtStart, count);
  }
  pthread_mutex_unlock(&board.mutex);
  return released < 0 ? kWaitTimedOut : released;
}

} // namespace platform
