// What a capture stream shares with its worker thread and with the ASIO
// library's thread: the ring, the work buffer handed to the host, the three
// hand-shake events and the delivery target.
//
// It is reference counted: the stream holds one reference, a running worker
// another, and whoever lets go last frees it. A worker that the stream had to
// give up on (its host callback never returned, and the platform cannot end a
// thread from outside) therefore keeps everything it still touches alive
// until it ends by itself. The ASIO library holds no reference: the stream
// keeps its own until the channel that carries the core is disabled.
#ifndef CAPTURE_CAPTURE_CORE_H
#define CAPTURE_CAPTURE_CORE_H

#include <atomic>
#include <cstdint>

#include <iom/iom.h>

#include "capture/ring_buffer.h"
#include "platform/platform.h"

class CAsioInput;

namespace capture {

class CaptureCore {
public:
  static constexpr int32_t kRingBytes = 88200; // one second of 16-bit samples at 44,100 Hz
  static constexpr int32_t kDeliveryBytes = 2048;

  // Host thread. Null when the ring, the work buffer or an event could not
  // be made. The caller holds the one reference.
  static CaptureCore* Create();

  // The creator's reference. Any thread; frees the core when it is the last.
  void Release();

  // The worker's reference: taken by the stream before the thread starts,
  // dropped exactly once, by the worker as it ends, or by the stream when no
  // thread came or the thread was ended from outside.
  void AdoptWorker();
  void ReleaseWorker();

  // Worker thread, around every host callback. EnterHost is false once the
  // stream has given up on the worker, LeaveHost false when that happened
  // while the callback ran: in both cases the worker calls the host no more.
  bool EnterHost();
  bool LeaveHost();

  // Host thread, when the worker did not finish in time or the block was
  // closed; or the worker itself, from inside the callback that closed it.
  void Abandon();

  // Written by the stream only while no worker exists.
  const CAsioInput* stream = nullptr; // the stream the worker serves
  IOM_DATA_CALLBACK callback;
  uint32_t userData = 0;

  uint8_t* const workBuffer; // kRingBytes; a delivery uses the first kDeliveryBytes
  CRingBuffer ring;
  platform::Event startedEvent;
  platform::Event finishedEvent;
  platform::Event stopEvent;

private:
  CaptureCore();
  ~CaptureCore();
  CaptureCore(const CaptureCore&) = delete;
  CaptureCore& operator=(const CaptureCore&) = delete;

  enum Phase : int32_t { kOwnCode, kInHost, kAbandoned };

  std::atomic<int32_t> references_{1};
  std::atomic<bool> workerHeld_{false};
  std::atomic<int32_t> phase_{kOwnCode};
};

} // namespace capture

#endif
