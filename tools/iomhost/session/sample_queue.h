// Captured samples handed from the module's capture worker to the main
// thread, which writes them out: a file or a pipe may block, and a data
// callback that blocks makes the module drop samples.
#ifndef IOMHOST_SESSION_SAMPLE_QUEUE_H
#define IOMHOST_SESSION_SAMPLE_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "session/capture_context.h"

namespace iomhost {

class SampleQueue final : public SampleSink {
public:
  // Main thread. Room for `capacity` samples, all allocated here, so that
  // the worker only copies.
  explicit SampleQueue(size_t capacity);

  // The capture worker, inside the data callback: a copy under a short lock,
  // never a wait for the writer. False when the samples do not fit: the
  // writer has fallen behind by the whole capacity.
  bool Consume(const int16_t* samples, size_t count) override;
  // Main thread. Hands every queued sample, in order, to `target`; false
  // when the target refuses them.
  bool DrainTo(SampleSink* target);
  // Main thread. Samples that `target`s took.
  uint64_t Delivered() const { return delivered_; }

private:
  const size_t capacity_;
  std::mutex mutex_;
  std::vector<int16_t> pending_; // under mutex_, never grown past capacity_
  std::vector<int16_t> writing_; // main thread only; swapped with pending_
  uint64_t delivered_ = 0;
};

} // namespace iomhost

#endif
