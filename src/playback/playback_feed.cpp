// The output feed: the ASIO library pulls each output buffer straight from the
// decoder stream, on the library's own thread.
#include "playback/playback_stream.h"

// ASIO library thread. Real-time, as Feed below. The input flag is not
// looked at.
uint32_t CAsioOutput::AsioOutputProc(void* user, int32_t channel, void* buffer, uint32_t length) {
  return static_cast<CAsioOutput*>(user)->Feed(channel, buffer, length);
}

// ASIO library thread. Real-time: no allocation, no host code; two decoder
// calls at most. The library's thread serves every channel of the device, so
// it never waits for the worker: while the worker holds `lock` (reload,
// rewind, pause) this buffer gets 0 bytes. Bytes in the buffer are only those
// the decoder wrote. The end event's Set, once a play's data has run out, is
// a kernel call on Win32; on POSIX it is an atomic store and, while the
// worker sleeps on it, one futex wake-up: no lock.
uint32_t CAsioOutput::Feed(int32_t, void* buffer, uint32_t length) {
  if (!lock.TryEnter()) {
    return 0;
  }
  uint32_t written = 0;
  if (playing != 0 && decoderStream != 0) {
    if (decoder::IsActive(decoderStream)) {
      written = decoder::Read(decoderStream, buffer, length);
    } else {
      playing = 0;
      events[endEvent].Set();
    }
  }
  lock.Leave();
  return written;
}
