// The ASIO library contract, exported undecorated. Each call asks the harness
// whether it must fail, runs, and then appends its journal line (formatted
// only while the journal is on). Nothing thrown inside leaves a call.
#include "asio_contract.h"
#include "card.h"
#include "harness/boundary.h"
#include "harness/harness.h"

namespace {

using vcard::Card;

// The journal tells only whether a pointer was given, as addresses would differ from run to run.
const char* Pointer(const void* p) { return p != nullptr ? "ptr" : "null"; }
// A separate overload, because a function pointer does not convert to const void*.
const char* Pointer(ASIO_SAMPLE_PROC* p) { return p != nullptr ? "ptr" : "null"; }

// Every call of this contract answers 0 when it fails, scripted or thrown.
template <typename Body> ASIO_BOOL Run(const char* name, Body body) {
  // The body's bool becomes the ASIO_BOOL that the caller sees and the journal prints.
  return harness::RunCall(name, ASIO_BOOL{0}, body);
}

} // namespace

extern "C" {

// Devices are numbered from 0 without gaps, so a caller can list them by counting up until the
// answer is 0.
ASIO_BOOL AUDIO_CALL BASS_ASIO_GetDeviceInfo(uint32_t device, ASIO_DEVICE_INFO* info) {
  const ASIO_BOOL result =
      Run("BASS_ASIO_GetDeviceInfo", [&] { return Card::Instance().GetDeviceInfo(device, info); });
  harness_journal_printf("BASS_ASIO_GetDeviceInfo(%u, %s) = %d", device, Pointer(info), result);
  return result;
}

// Answers 0 while any device is open, even the same one.
ASIO_BOOL AUDIO_CALL BASS_ASIO_Init(int32_t device) {
  const ASIO_BOOL result = Run("BASS_ASIO_Init", [&] { return Card::Instance().Init(device); });
  harness_journal_printf("BASS_ASIO_Init(%d) = %d", device, result);
  return result;
}

// Answers 1 only if a device was open.
ASIO_BOOL AUDIO_CALL BASS_ASIO_Free(void) {
  const ASIO_BOOL result = Run("BASS_ASIO_Free", [] { return Card::Instance().Free(); });
  harness_journal_printf("BASS_ASIO_Free() = %d", result);
  return result;
}

// Any nonzero input selects the input direction, here and in the other channel calls, while the
// journal shows the number as passed.
ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelGetInfo(ASIO_BOOL input, uint32_t channel,
                                              ASIO_CHANNEL_INFO* info) {
  const ASIO_BOOL result = Run("BASS_ASIO_ChannelGetInfo", [&] {
    return Card::Instance().ChannelGetInfo(input != 0, channel, info);
  });
  harness_journal_printf("BASS_ASIO_ChannelGetInfo(%d, %u, %s) = %d", input, channel, Pointer(info),
                         result);
  return result;
}

// Can wait for a running procedure. Calls which that procedure makes meanwhile finish first, so
// their journal lines stand before this one.
ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelEnable(ASIO_BOOL input, uint32_t channel,
                                             ASIO_SAMPLE_PROC* proc, void* user) {
  const ASIO_BOOL result = Run("BASS_ASIO_ChannelEnable", [&] {
    return Card::Instance().ChannelEnable(input != 0, channel, proc, user);
  });
  harness_journal_printf("BASS_ASIO_ChannelEnable(%d, %u, %s, %s) = %d", input, channel,
                         Pointer(proc), Pointer(user), result);
  return result;
}

// Answers 0 for every format but ASIO_FORMAT_16BIT.
ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelSetFormat(ASIO_BOOL input, uint32_t channel,
                                                uint32_t format) {
  const ASIO_BOOL result = Run("BASS_ASIO_ChannelSetFormat", [&] {
    return Card::Instance().ChannelSetFormat(input != 0, channel, format);
  });
  harness_journal_printf("BASS_ASIO_ChannelSetFormat(%d, %u, %u) = %d", input, channel, format,
                         result);
  return result;
}

ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelSetRate(ASIO_BOOL input, uint32_t channel, double rate) {
  const ASIO_BOOL result = Run("BASS_ASIO_ChannelSetRate", [&] {
    return Card::Instance().ChannelSetRate(input != 0, channel, rate);
  });
  // %g keeps six significant digits: 44100 appears in full, 22050.125 as 22050.1.
  harness_journal_printf("BASS_ASIO_ChannelSetRate(%d, %u, %g) = %d", input, channel, rate, result);
  return result;
}

// Needs an open device and must be repeated after each Init, which goes back to 44100.
ASIO_BOOL AUDIO_CALL BASS_ASIO_SetRate(double rate) {
  const ASIO_BOOL result = Run("BASS_ASIO_SetRate", [&] { return Card::Instance().SetRate(rate); });
  harness_journal_printf("BASS_ASIO_SetRate(%g) = %d", rate, result);
  return result;
}

// Needs an enabled channel. To resume, enable it again or reset it with ASIO_RESET_UNPAUSE.
ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelPause(ASIO_BOOL input, uint32_t channel) {
  const ASIO_BOOL result = Run("BASS_ASIO_ChannelPause",
                               [&] { return Card::Instance().ChannelPause(input != 0, channel); });
  harness_journal_printf("BASS_ASIO_ChannelPause(%d, %u) = %d", input, channel, result);
  return result;
}

// The channel is signed here because -1 stands for the whole direction.
ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelReset(ASIO_BOOL input, int32_t channel, uint32_t flags) {
  const ASIO_BOOL result = Run("BASS_ASIO_ChannelReset", [&] {
    return Card::Instance().ChannelReset(input != 0, channel, flags);
  });
  harness_journal_printf("BASS_ASIO_ChannelReset(%d, %d, %u) = %d", input, channel, flags, result);
  return result;
}

ASIO_BOOL AUDIO_CALL BASS_ASIO_Start(uint32_t bufferLength) {
  const ASIO_BOOL result =
      Run("BASS_ASIO_Start", [&] { return Card::Instance().Start(bufferLength); });
  // Shows the length asked for, so a Start with the default buffer is journaled as 0.
  harness_journal_printf("BASS_ASIO_Start(%u) = %d", bufferLength, result);
  return result;
}

// The device stays open and its channels stay enabled, so a later Start carries on with the same
// procedures and counters.
ASIO_BOOL AUDIO_CALL BASS_ASIO_Stop(void) {
  const ASIO_BOOL result = Run("BASS_ASIO_Stop", [] { return Card::Instance().Stop(); });
  harness_journal_printf("BASS_ASIO_Stop() = %d", result);
  return result;
}

} // extern "C"
