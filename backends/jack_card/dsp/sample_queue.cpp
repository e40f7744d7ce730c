#include "dsp/sample_queue.h"

#include <algorithm>
#include <cstring>

namespace jcard {

void SampleQueue::AddSilence(size_t count) {
  const size_t added = std::min(count, Room());
  std::memset(Tail(), 0, added * sizeof(float));
  level_ += added;
}

size_t SampleQueue::Take(float* out, size_t count) {
  const size_t taken = std::min(count, level_);
  std::memcpy(out, frames_.data(), taken * sizeof(float));
  Drop(taken);
  return taken;
}

void SampleQueue::Drop(size_t count) {
  // What stays is a few frames: moving it to the front is cheaper than a ring.
  level_ -= count;
  std::memmove(frames_.data(), frames_.data() + count, level_ * sizeof(float));
}

} // namespace jcard
