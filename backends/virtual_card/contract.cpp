// The ASIO library contract, exported undecorated. Each call asks the harness
// whether it must fail, runs, and then appends its journal line.
#include <cstdarg>
#include <cstdio>

#include "asio_contract.h"
#include "card.h"
#include "harness/harness.h"

namespace {

using vcard::Card;

const char* Pointer(const void* p) { return p != nullptr ? "ptr" : "null"; }
const char* Pointer(ASIO_SAMPLE_PROC* p) { return p != nullptr ? "ptr" : "null"; }

void Journal(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  harness_journal_append(line);
}

// Runs `body` unless a failure is scripted for `name`. Nothing escapes into
// the caller: a card that cannot allocate fails the call.
template <typename Body>
ASIO_BOOL Run(const char* name, Body body) {
  if (harness_fault_take(name) != 0) return 0;
  try {
    return body() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

} // namespace

extern "C" {

ASIO_BOOL AUDIO_CALL BASS_ASIO_GetDeviceInfo(uint32_t device, ASIO_DEVICE_INFO* info) {
  const ASIO_BOOL result = Run("BASS_ASIO_GetDeviceInfo",
                               [&] { return Card::Instance().GetDeviceInfo(device, info); });
  Journal("BASS_ASIO_GetDeviceInfo(%u, %s) = %d", device, Pointer(info), result);
  return result;
}

ASIO_BOOL AUDIO_CALL BASS_ASIO_Init(int32_t device) {
  const ASIO_BOOL result = Run("BASS_ASIO_Init", [&] { return Card::Instance().Init(device); });
  Journal("BASS_ASIO_Init(%d) = %d", device, result);
  return result;
}

ASIO_BOOL AUDIO_CALL BASS_ASIO_Free(void) {
  const ASIO_BOOL result = Run("BASS_ASIO_Free", [] { return Card::Instance().Free(); });
  Journal("BASS_ASIO_Free() = %d", result);
  return result;
}

ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelGetInfo(ASIO_BOOL input, uint32_t channel,
                                              ASIO_CHANNEL_INFO* info) {
  const ASIO_BOOL result = Run("BASS_ASIO_ChannelGetInfo", [&] {
    return Card::Instance().ChannelGetInfo(input != 0, channel, info);
  });
  Journal("BASS_ASIO_ChannelGetInfo(%d, %u, %s) = %d", input, channel, Pointer(info), result);
  return result;
}

ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelEnable(ASIO_BOOL input, uint32_t channel,
                                             ASIO_SAMPLE_PROC* proc, void* user) {
  const ASIO_BOOL result = Run("BASS_ASIO_ChannelEnable", [&] {
    return Card::Instance().ChannelEnable(input != 0, channel, proc, user);
  });
  Journal("BASS_ASIO_ChannelEnable(%d, %u, %s, %s) = %d", input, channel,
          Pointer(proc), Pointer(user), result);
  return result;
}

ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelSetFormat(ASIO_BOOL input, uint32_t channel,
                                                uint32_t format) {
  const ASIO_BOOL result = Run("BASS_ASIO_ChannelSetFormat", [&] {
    return Card::Instance().ChannelSetFormat(input != 0, channel, format);
  });
  Journal("BASS_ASIO_ChannelSetFormat(%d, %u, %u) = %d", input, channel, format, result);
  return result;
}

ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelSetRate(ASIO_BOOL input, uint32_t channel, double rate) {
  const ASIO_BOOL result = Run("BASS_ASIO_ChannelSetRate", [&] {
    return Card::Instance().ChannelSetRate(input != 0, channel, rate);
  });
  Journal("BASS_ASIO_ChannelSetRate(%d, %u, %g) = %d", input, channel, rate, result);
  return result;
}

ASIO_BOOL AUDIO_CALL BASS_ASIO_SetRate(double rate) {
  const ASIO_BOOL result =
      Run("BASS_ASIO_SetRate", [&] { return Card::Instance().SetRate(rate); });
  Journal("BASS_ASIO_SetRate(%g) = %d", rate, result);
  return result;
}

ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelPause(ASIO_BOOL input, uint32_t channel) {
  const ASIO_BOOL result = Run("BASS_ASIO_ChannelPause", [&] {
    return Card::Instance().ChannelPause(input != 0, channel);
  });
  Journal("BASS_ASIO_ChannelPause(%d, %u) = %d", input, channel, result);
  return result;
}

ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelReset(ASIO_BOOL input, int32_t channel, uint32_t flags) {
  const ASIO_BOOL result = Run("BASS_ASIO_ChannelReset", [&] {
    return Card::Instance().ChannelReset(input != 0, channel, flags);
  });
  Journal("BASS_ASIO_ChannelReset(%d, %d, %u) = %d", input, channel, flags, result);
  return result;
}

ASIO_BOOL AUDIO_CALL BASS_ASIO_Start(uint32_t bufferLength) {
  const ASIO_BOOL result =
      Run("BASS_ASIO_Start", [&] { return Card::Instance().Start(bufferLength); });
  Journal("BASS_ASIO_Start(%u) = %d", bufferLength, result);
  return result;
}

ASIO_BOOL AUDIO_CALL BASS_ASIO_Stop(void) {
  const ASIO_BOOL result = Run("BASS_ASIO_Stop", [] { return Card::Instance().Stop(); });
  Journal("BASS_ASIO_Stop() = %d", result);
  return result;
}

} // extern "C"
