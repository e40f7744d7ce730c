/*
 * Forwards each call to one BASS function with the options fixed here and keeps no state of its
 * own: the handle from OpenFile is all that ties later calls together.
 */
#include "audio/decoder.h"

#include <cstring>

#include "audio/stream_format.h"
#include "decoder_contract.h"

namespace decoder {

static_assert(sizeof(Handle) == sizeof(DECODER_HANDLE), "handles pass unchanged");

void SetUpdatePeriodZero() { BASS_SetConfig(DECODER_CONFIG_UPDATE_PERIOD, 0); }
void Init(int32_t device) {
  BASS_Init(device, audio::kSampleRate, DECODER_INIT_MONO, nullptr, nullptr);
}
void Free() { BASS_Free(); }

Handle OpenFile(const char* path) {
  return BASS_StreamCreateFile(0, path, 0, 0, DECODER_STREAM_FLAGS);
}
void CloseStream(Handle stream) { BASS_StreamFree(stream); }
void Rewind(Handle stream) { BASS_ChannelSetPosition(stream, 0, DECODER_POSITION_BYTES); }

uint32_t SampleRate(Handle stream) {
  // The library's record may be larger than the one field we read.
  alignas(8) unsigned char info[DECODER_CHANNEL_INFO_BYTES] = {};
  // The result goes unchecked: if the call leaves the zeroed record as it was, the rate copied
  // from its first four bytes is 0.
  BASS_ChannelGetInfo(stream, info);
  uint32_t rate;
  std::memcpy(&rate, info, sizeof rate);
  return rate;
}

bool IsActive(Handle stream) { return BASS_ChannelIsActive(stream) == DECODER_ACTIVE_PLAYING; }

uint32_t Read(Handle stream, void* buffer, uint32_t length) {
  uint32_t result = BASS_ChannelGetData(stream, buffer, length);
  // The error marker becomes 0, so a caller can add the result to a byte count.
  return result == DECODER_DATA_ERROR ? 0 : result;
}

} // namespace decoder
