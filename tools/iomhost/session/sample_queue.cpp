/*
 * Passes samples between two threads through a pair of buffers: Consume appends to one under the
 * lock, and DrainTo swaps the two under that lock, then writes from the other with the lock
 * released, so a slow target does not hold up the worker.
 */
#include "session/sample_queue.h"

namespace iomhost {

SampleQueue::SampleQueue(size_t capacity) : capacity_(capacity) {
  pending_.reserve(capacity);
  writing_.reserve(capacity);
}

bool SampleQueue::Consume(const int16_t* samples, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Subtracting avoids the overflow that adding count could cause. A batch that does not fit is
  // refused whole.
  if (count > capacity_ - pending_.size()) return false;
  pending_.insert(pending_.end(), samples, samples + count);
  return true;
}

bool SampleQueue::DrainTo(SampleSink* target) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both buffers keep their reserved room across the swap.
    pending_.swap(writing_);
  }
  if (writing_.empty()) return true;
  const bool taken = target->Consume(writing_.data(), writing_.size());
  if (taken) delivered_ += writing_.size();
  // Cleared even when the target refused the samples, so they are not offered again; the next swap
  // also needs an empty buffer to hand to the worker.
  writing_.clear();
  return taken;
}

} // namespace iomhost
