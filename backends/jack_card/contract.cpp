// The ASIO library contract over JACK, exported undecorated; nothing else of
// this library is visible (exports.map).
#include "asio_contract.h"
#include "card.h"

namespace {

using jcard::Card;

// Nothing escapes into the caller: a card that cannot allocate fails the call.
template <typename Body> ASIO_BOOL Run(Body body) {
  try {
    // The lambdas may capture arguments by reference, because the body runs before Run returns.
    return body() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

} // namespace

extern "C" {

ASIO_BOOL AUDIO_CALL BASS_ASIO_GetDeviceInfo(uint32_t device, ASIO_DEVICE_INFO* info) {
  return Run([&] { return Card::Instance().GetDeviceInfo(device, info); });
}

// Fails while a device is open, even for the same number.
ASIO_BOOL AUDIO_CALL BASS_ASIO_Init(int32_t device) {
  return Run([&] { return Card::Instance().Init(device); });
}

ASIO_BOOL AUDIO_CALL BASS_ASIO_Free(void) {
  return Run([] { return Card::Instance().Free(); });
}

ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelGetInfo(ASIO_BOOL input, uint32_t channel,
                                              ASIO_CHANNEL_INFO* info) {
  return Run([&] { return Card::Instance().ChannelGetInfo(input != 0, channel, info); });
}

// A null proc disables the channel, and succeeds even if it was not enabled.
ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelEnable(ASIO_BOOL input, uint32_t channel,
                                             ASIO_SAMPLE_PROC* proc, void* user) {
  return Run([&] { return Card::Instance().ChannelEnable(input != 0, channel, proc, user); });
}

// Only the 16-bit format is accepted.
ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelSetFormat(ASIO_BOOL input, uint32_t channel,
                                                uint32_t format) {
  return Run([&] { return Card::Instance().ChannelSetFormat(input != 0, channel, format); });
}

// Rate 0 means the server's. Otherwise the limits follow the server: at 48000 Hz, 3000 to 768000
// are accepted.
ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelSetRate(ASIO_BOOL input, uint32_t channel, double rate) {
  return Run([&] { return Card::Instance().ChannelSetRate(input != 0, channel, rate); });
}

// Changes nothing: it succeeds only if the rate equals the open server's exactly.
ASIO_BOOL AUDIO_CALL BASS_ASIO_SetRate(double rate) {
  return Run([&] { return Card::Instance().SetRate(rate); });
}

// Fails for a channel that is not enabled.
ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelPause(ASIO_BOOL input, uint32_t channel) {
  return Run([&] { return Card::Instance().ChannelPause(input != 0, channel); });
}

// The channel is signed because -1 selects all of a direction. Flags combine, and disabling comes
// before the rate reset, so a channel disabled here gets no new pipe.
ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelReset(ASIO_BOOL input, int32_t channel, uint32_t flags) {
  return Run([&] { return Card::Instance().ChannelReset(input != 0, channel, flags); });
}

// The length is ignored; the server's period applies. A second start without a stop fails.
ASIO_BOOL AUDIO_CALL BASS_ASIO_Start(uint32_t bufferLength) {
  return Run([&] { return Card::Instance().Start(bufferLength); });
}

// Fails if the device is not started.
ASIO_BOOL AUDIO_CALL BASS_ASIO_Stop(void) {
  return Run([] { return Card::Instance().Stop(); });
}

} // extern "C"
