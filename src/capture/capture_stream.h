// A capture stream: one ASIO input channel, 16-bit at 44,100 Hz, handed to the
// host's dataCallback in blocks of at most 2,048 bytes from a worker thread.
//
// Threads: host threads call everything public; Start and Halt come from
// StartAll and StopAll under the driver's lock. The ASIO library's thread
// runs AsioInputProc, the ring's only producer; the worker runs WorkerProc,
// the ring's only consumer and the only caller of the host's dataCallback.
#ifndef CAPTURE_CAPTURE_STREAM_H
#define CAPTURE_CAPTURE_STREAM_H

#include <cstdint>

#include <iom/iom.h>

#include "audio/asio.h"
#include "module/block_binding.h"
#include "platform/platform.h"

namespace capture {
class CaptureCore;
}

class CAsioInput {
public:
  CAsioInput();
  virtual ~CAsioInput();
  CAsioInput(const CAsioInput&) = delete;
  CAsioInput& operator=(const CAsioInput&) = delete;

  // IOM_E_INVALIDARG without a block; IOM_E_NOMEMORY when the stream's own
  // buffers or events could not be made.
  int32_t Bind(IOM_STREAM* block);
  int32_t SetParams(const IOM_STREAM_PARAMS* params);
  int32_t GetInfo(IOM_STREAM_PARAMS* params);
  void Start();
  void Halt();
  bool OnWorkerThread() const; // the caller is this stream's worker

  // The host has closed the block: from now on the stream neither reads nor
  // writes it and calls the host no more once a callback in progress has
  // returned. Any thread, the stream's own worker included (a close from
  // inside its callback).
  void Unbind();
  // Called on the stream's own worker, from inside its callback, after
  // Unbind: the worker ends once the callback returns and destroys the
  // stream as it goes.
  void DestroyWhenWorkerEnds();

private:
  // The ASIO library's thread (capture_feed.cpp).
  static uint32_t AsioInputProc(void* user, int32_t channel, void* buffer, uint32_t length);
  // The worker thread (capture_worker.cpp).
  static unsigned WorkerProc(void* argument);
  static bool Drain(capture::CaptureCore& core);
  void LaunchWorker();
  void EnableChannel();
  void StopWorker();

  module::BlockBinding binding;
  float gain = 1.0f;
  // Ring, work buffer, events and delivery target; none only when it could
  // not be made. Replaced by a fresh one at the next Start after a worker was
  // given up on, which keeps the old one.
  capture::CaptureCore* core = nullptr;
  bool coreGivenUp = false;
  platform::Thread workerThread;
  // The channel this stream enabled with its core, until Halt or
  // destruction disables it again, or the device is freed.
  asio::EnabledChannel inputChannel{asio::Direction::kInput};
  // The device session of the last enable: another one under a running
  // worker means the device was freed and opened again meanwhile.
  uint64_t startSession = 0;
};

#endif
