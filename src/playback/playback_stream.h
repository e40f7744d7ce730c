// A playback stream: a decoded file played on one ASIO output channel at the
// file's own rate whenever the host asks, each finished play reported to the
// host's eventCallback.
//
// Threads: host threads call everything public; Start and Halt come from
// StartAll and StopAll under the driver's lock.
#ifndef PLAYBACK_PLAYBACK_STREAM_H
#define PLAYBACK_PLAYBACK_STREAM_H

#include <cstdint>

#include <iom/iom.h>

class CAsioOutput {
public:
  CAsioOutput();
  virtual ~CAsioOutput();
  CAsioOutput(const CAsioOutput&) = delete;
  CAsioOutput& operator=(const CAsioOutput&) = delete;

  // IOM_E_INVALIDARG without a block; IOM_E_NOMEMORY when the stream's own
  // events could not be made.
  int32_t Bind(IOM_STREAM* block);
  int32_t SetSource(const char* path);
  int32_t GetSource(char* destination);
  int32_t SetParams(const IOM_STREAM_PARAMS* params);
  int32_t GetInfo(IOM_STREAM_PARAMS* params);
  int32_t Play(int32_t noWait);
  int32_t Stop();
  int32_t Start();
  int32_t Halt();
  bool OnWorkerThread() const; // the caller is this stream's worker

private:
  IOM_STREAM* block = nullptr;
};

#endif
