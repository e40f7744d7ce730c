#include "asio.h"

namespace asio {
namespace {
ASIO_BOOL Flag(Direction direction) { return static_cast<ASIO_BOOL>(direction); }
// The library takes channels as unsigned; the sign-widened value passes as its bits.
uint32_t Bits(int32_t channel) { return static_cast<uint32_t>(channel); }
} // namespace

bool GetDeviceInfo(int32_t index, DeviceInfo* info) {
  return BASS_ASIO_GetDeviceInfo(static_cast<uint32_t>(index), info) != 0;
}
int32_t Init(int32_t index) { return BASS_ASIO_Init(index); }
void Free() { BASS_ASIO_Free(); }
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

} // namespace asio
