// The host side of one capture stream: the data callback, the count of
// samples kept, the peak level for the meter, and where the samples go.
#ifndef IOMHOST_SESSION_CAPTURE_CONTEXT_H
#define IOMHOST_SESSION_CAPTURE_CONTEXT_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <iom/iom.h>

namespace iomhost {

// Where captured samples go.
class SampleSink {
public:
  virtual ~SampleSink() = default;
  // One delivery at a time; for the sink of a capture context, the module's
  // capture worker inside the data callback, which must not block. False
  // when the samples could not be kept.
  virtual bool Consume(const int16_t* samples, size_t count) = 0;
};

class CaptureContext {
public:
  // Main thread. Keeps the first `limit` samples (0: no limit) and drops the
  // rest. The sink must outlive the stream.
  CaptureContext(SampleSink* sink, uint64_t limit);
  // Main thread, after the stream is halted and closed.
  ~CaptureContext();
  CaptureContext(const CaptureContext&) = delete;
  CaptureContext& operator=(const CaptureContext&) = delete;

  // The block's userData; 0 when no slot was free (then no callback is set).
  uint32_t UserData() const { return userData_; }
  // The block's dataCallback. Runs on the module's capture worker thread:
  // it may take the context's lock and write to the sink, and calls nothing
  // in the module.
  static int32_t IOM_CALL DataCallback(uint32_t userData, const void* buffer, int32_t byteCount);

  // Any thread.
  uint64_t Samples() const;
  bool Full() const;
  bool SinkFailed() const;
  // Main thread. The largest magnitude since the last call, 0 to 32768; -1
  // when no sample came in between.
  int TakePeak();
  // Main thread. Returns at once, or at the latest after `timeout`, true when
  // the limit is reached or the sink failed.
  bool WaitUntilDone(std::chrono::milliseconds timeout);

private:
  void OnData(const uint8_t* bytes, size_t count);

  SampleSink* sink_;
  uint64_t limit_;
  uint32_t userData_;
  // Worker thread only: half a sample left over from an odd byte count.
  uint8_t pendingByte_ = 0;
  bool hasPendingByte_ = false;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t samples_ = 0;
  int peak_ = -1;
  bool full_ = false;
  bool sinkFailed_ = false;
};

} // namespace iomhost

#endif
