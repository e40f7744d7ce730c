/*
 * Turns the byte blocks of a capture callback into 16-bit samples for a SampleSink, up to a limit.
 * The callback carries only a number, which a table shared by all contexts maps back to the
 * object. OnData works without the lock and publishes its totals under it at the end, where the
 * main thread reads them or waits for them.
 */
#include "session/capture_context.h"

#include <algorithm>
#include <cstring>

#include "session/context_table.h"

namespace iomhost {

namespace {

ContextTable<CaptureContext>& Contexts() {
  static ContextTable<CaptureContext> table;
  return table;
}

} // namespace

CaptureContext::CaptureContext(SampleSink* sink, uint64_t limit)
    : sink_(sink), limit_(limit), userData_(Contexts().Add(this)) {}

CaptureContext::~CaptureContext() { Contexts().Remove(userData_); }

int32_t IOM_CALL CaptureContext::DataCallback(uint32_t userData, const void* buffer,
                                              int32_t byteCount) {
  CaptureContext* context = Contexts().Find(userData);
  if (context != nullptr && buffer != nullptr && byteCount > 0)
    context->OnData(static_cast<const uint8_t*>(buffer), static_cast<size_t>(byteCount));
  return 0;
}

void CaptureContext::OnData(const uint8_t* bytes, size_t count) {
  // The module hands over bytes, and a ring that overflowed may split a
  // sample between two deliveries: keep the odd byte for the next one.
  constexpr size_t kChunk = 1025;
  int16_t samples[kChunk];
  size_t taken = 0;
  uint64_t kept = 0;
  int peak = -1;
  bool failed = false;
  while (taken < count) {
    size_t made = 0;
    // Blocks of 3 and then 5 bytes: the first yields one sample and leaves a byte, which the
    // second joins with its own first byte before copying two whole samples, four in all from 8
    // bytes.
    if (hasPendingByte_) {
      uint8_t pair[2] = {pendingByte_, bytes[taken++]};
      std::memcpy(&samples[made++], pair, 2);
      hasPendingByte_ = false;
    }
    size_t whole = std::min((count - taken) / 2, kChunk - made);
    std::memcpy(&samples[made], bytes + taken, whole * 2);
    made += whole;
    taken += whole * 2;
    if (count - taken == 1) {
      pendingByte_ = bytes[taken++];
      hasPendingByte_ = true;
    }

    uint64_t room;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // samples_ does not yet include this delivery, so kept is added. With a limit of 100, 90
      // samples stored and 16 made, 10 are kept. The comparison comes first because the unsigned
      // subtraction would wrap.
      room = limit_ == 0 ? made : (samples_ + kept >= limit_ ? 0 : limit_ - samples_ - kept);
    }
    size_t keep = static_cast<size_t>(std::min<uint64_t>(made, room));
    for (size_t i = 0; i < keep; ++i)
      peak = std::max(peak, samples[i] < 0 ? -samples[i] : +samples[i]);
    // Called without the lock, so a slow sink does not hold up readers of the totals. A refused
    // chunk is not counted.
    if (keep > 0 && !sink_->Consume(samples, keep)) {
      failed = true;
      break;
    }
    kept += keep;
  }

  {
    std::lock_guard<std::mutex> lock(mutex_);
    samples_ += kept;
    peak_ = std::max(peak_, peak);
    if (limit_ != 0 && samples_ >= limit_) full_ = true;
    if (failed) sinkFailed_ = true;
  }
  changed_.notify_all();
}

uint64_t CaptureContext::Samples() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return samples_;
}

bool CaptureContext::Full() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return full_;
}

bool CaptureContext::SinkFailed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sinkFailed_;
}

// Returns -1 if no sample came since the last call, and 0 if there were only zeros.
int CaptureContext::TakePeak() {
  std::lock_guard<std::mutex> lock(mutex_);
  int peak = peak_;
  peak_ = -1;
  return peak;
}

bool CaptureContext::WaitUntilDone(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // True means full or failed, so the caller has to ask SinkFailed which it was.
  return changed_.wait_for(lock, timeout, [this] { return full_ || sinkFailed_; });
}

} // namespace iomhost
