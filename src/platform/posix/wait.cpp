#include "platform/platform.h"
#include "platform/posix/deadline.h"
#include "platform/posix/event_state.h"

namespace platform {
namespace {

constexpr int kMaxWaitCount = 8;

// The events' words as they all were at one instant: read until two passes
// agree. A word never takes a value it had before (each Set raises the
// count; the sleepers' flag is left out), so words unchanged across both
// passes held those values together between them.
void ReadAtOneInstant(EventState* const* states, int count, uint32_t* words) {
  for (;;) {
    for (int position = 0; position < count; ++position) {
      words[position] = states[position]->state.Load();
    }
    bool same = true;
    for (int position = 0; position < count && same; ++position) {
      same = states[position]->state.Load() == words[position];
    }
    if (same) {
      return;
    }
  }
}

// The lowest position whose event is signalled now or was set since the
// wait began; -1 for none.
int LowestReleased(const uint32_t* words, const uint32_t* atStart, int count) {
  for (int position = 0; position < count; ++position) {
    if ((words[position] & WakeWord::kSignalled) != 0 ||
        words[position] / WakeWord::kOneStep != atStart[position] / WakeWord::kOneStep) {
      return position;
    }
  }
  return -1;
}

} // namespace

// Threads: any; not on the ASIO thread unless timeoutMs is 0, which reads
// the events' words only.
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
  uint32_t atStart[kMaxWaitCount];
  ReadAtOneInstant(states, count, atStart);
  int released = LowestReleased(atStart, atStart, count);
  if (released >= 0 || timeoutMs == 0) {
    return released < 0 ? kWaitTimedOut : released;
  }

  WakeWord& sleepOn = count == 1 ? states[0]->state : SeveralEventsWord();
  uint32_t words[kMaxWaitCount];
  for (;;) {
    const uint32_t marked = sleepOn.Mark();
    ReadAtOneInstant(states, count, words);
    released = LowestReleased(words, atStart, count);
    if (released >= 0 || !sleepOn.Sleep(marked, deadline)) {
      break;
    }
  }
  if (released < 0) {
    // The time is up: a last look.
    ReadAtOneInstant(states, count, words);
    released = LowestReleased(words, atStart, count);
  }
  return released < 0 ? kWaitTimedOut : released;
}

} // namespace platform
