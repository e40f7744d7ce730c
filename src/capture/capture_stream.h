// A capture stream: one ASIO input channel, 16-bit at 44,100 Hz, handed to the
// host's dataCallback in blocks of at most 2,048 bytes from a worker thread.
//
// Threads: host threads call everything public; Start and Halt come from
// StartAll and StopAll under the driver's lock.
#ifndef CAPTURE_CAPTURE_STREAM_H
#define CAPTURE_CAPTURE_STREAM_H

#include <cstdint>

#include <iom/iom.h>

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

private:
  IOM_STREAM* block = nullptr;
  float gain = 1.0f;
};

#endif
