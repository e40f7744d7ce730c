#include "audio/asio.h"

#include <atomic>
#include <cstring>

#include "asio_contract.h"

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

// The library's procedure for every channel: hands the period to the stream's
// own procedure. The ASIO library's thread; as real-time as the procedure.
struct Procedure {
  static uint32_t AUDIO_CALL Call(ASIO_BOOL, uint32_t channel, void* buffer, uint32_t length,
                                  void* user) {
    auto* enabled = static_cast<EnabledChannel*>(user);
    return enabled->proc_(enabled->user_, static_cast<int32_t>(channel), buffer, length);
  }
};

bool GetDeviceInfo(int32_t index, DeviceInfo* info) {
  ASIO_DEVICE_INFO library{};
  if (BASS_ASIO_GetDeviceInfo(static_cast<uint32_t>(index), &library) == 0) {
    return false;
  }
  info->name = library.name;
  return true;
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
  ASIO_CHANNEL_INFO library{};
  if (BASS_ASIO_ChannelGetInfo(Flag(direction), Bits(channel), &library) == 0) {
    return false;
  }
  static_assert(sizeof info->name == sizeof library.name, "channel names are 32 bytes");
  std::memcpy(info->name, library.name, sizeof info->name);
  return true;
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

bool EnabledChannel::Enable(int32_t channel, SampleProc proc, void* user) {
  // Stored before the library can call through them. An enable again of a
  // channel the library still runs (a launch that failed after its enable)
  // passes the same two, and is left without a store the library could race.
  if (proc_ != proc) {
    proc_ = proc;
  }
  if (user_ != user) {
    user_ = user;
  }
  if (BASS_ASIO_ChannelEnable(Flag(direction_), Bits(channel), &Procedure::Call, this) == 0) {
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
