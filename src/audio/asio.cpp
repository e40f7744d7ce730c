#include "asio.h"

#include <atomic>

namespace asio {
namespace {
// Advanced only when the library's device really changes: a failed Init or
// Free leaves the device, and every channel enabled on it, as it was.
std::atomic<uint64_t> session{0};
void NextSession() { session.fetch_add(1, std::memory_order_acq_rel); }

ASIO_BOOL Flag(Direction direction) { return static_cast<ASIO_BOOL>(direction); }
// The library takes channels as unsigned; the sign-widened value passes as its bits.
uint32_t Bits(int32_t channel) { return static_cast<uint32_t>(channel); }
} // namespace

bool GetDeviceInfo(int32_t index, DeviceInfo* info) {
  return BASS_ASIO_GetDeviceInfo(static_cast<uint32_t>(index), info) != 0;
}
int32_t Init(int32_t index) {
  const int32_t opened = BASS_ASIO_Init(index);
  if (opened != 0) {
    NextSession();
  }
  return opened;
}
bool Free() {
  if (BASS_ASIO_Free() == 0) {
    return false;
  }
  NextSession();
  return true;
}
bool ChannelGetInfo(Direction direction, int32_t channel, ChannelInfo* info) {
  return BASS_ASIO_ChannelGetInfo(Flag(direction), Bits(channel), info) != 0;
}
bool ChannelEnable(Direction direction, int32_t channel, SampleProc* proc, void* user) {
  return BASS_ASIO_ChannelEnable(Flag(direction), Bits(channel), proc, user) != 0;
}
void ChannelSetFormat16(Direction direction, int32_t channel) {
  BASS_ASIO_ChannelSetFormat(Flag(direction), Bits(channel), ASIO_FORMAT_16BIT);
}
void ChannelSetRate(Direction direction, int32_t channel, double rate) {
  BASS_ASIO_ChannelSetRate(Flag(direction), Bits(channel), rate);
}
void SetRate(double rate) { BASS_ASIO_SetRate(rate); }
void ChannelPause(Direction direction, int32_t channel) {
  BASS_ASIO_ChannelPause(Flag(direction), Bits(channel));
}
void ChannelDisable(Direction direction, int32_t channel) {
  BASS_ASIO_ChannelReset(Flag(direction), channel, ASIO_RESET_DISABLE);
}
void ChannelUnpause(Direction direction, int32_t channel) {
  BASS_ASIO_ChannelReset(Flag(direction), channel, ASIO_RESET_UNPAUSE);
}
void Start() { BASS_ASIO_Start(0); }
void Stop() { BASS_ASIO_Stop(); }

uint64_t Session() { return session.load(std::memory_order_acquire); }

bool EnabledChannel::Enable(int32_t channel, SampleProc* proc, void* user) {
  if (!ChannelEnable(direction_, channel, proc, user)) {
    return false;
  }
  held_ = true;
  channel_ = channel;
  session_ = Session();
  return true;
}

bool EnabledChannel::Current(int32_t* channel) const {
  if (!held_ || session_ != Session()) {
    return false;
  }
  *channel = channel_;
  return true;
}

void EnabledChannel::Disable() {
  int32_t channel = 0;
  if (Current(&channel)) {
    ChannelDisable(direction_, channel);
  }
  held_ = false;
}

} // namespace asio
