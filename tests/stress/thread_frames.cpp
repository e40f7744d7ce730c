/*
 * Gives each thread its own stacks of plays and callbacks in progress, so they need no lock.
 */
#include "thread_frames.h"

namespace stress {

std::vector<PlayFrame>& PlayFrames() {
  thread_local std::vector<PlayFrame> frames;
  return frames;
}

std::vector<CallbackFrame>& CallbackFrames() {
  thread_local std::vector<CallbackFrame> frames;
  return frames;
}

CallbackFrame* InCallbackOf(const Incarnation* inc) {
  std::vector<CallbackFrame>& frames = CallbackFrames();
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    // The pointer dangles once this thread's vector reallocates or drops the frame.
    if (it->inc == inc) return &*it;
  }
  return nullptr;
}

} // namespace stress
