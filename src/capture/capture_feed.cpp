// The capture feed: the ASIO library's thread hands each input period over.
#include "capture/capture_core.h"
#include "capture/capture_stream.h"

// The ASIO library's thread, for every period of the channel.
uint32_t CAsioInput::AsioInputProc(void* user, int32_t, void* buffer, uint32_t length) {
  // Real-time: no allocation, no wait, no lock, no host code. The bytes go
  // into the ring; what does not fit is dropped.
  constexpr uint32_t kMaxCount = 0x7FFFFFFF;
  auto* target = static_cast<capture::CaptureCore*>(user);
  target->ring.Write(buffer, static_cast<int32_t>(length < kMaxCount ? length : kMaxCount));
  return 0;
}
