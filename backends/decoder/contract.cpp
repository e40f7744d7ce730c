#include "decoder_contract.h"

extern "C" {

DECODER_BOOL AUDIO_CALL BASS_SetConfig(uint32_t, uint32_t) { return 1; }
DECODER_BOOL AUDIO_CALL BASS_Init(int32_t, uint32_t, uint32_t, void*, const void*) { return 1; }
DECODER_BOOL AUDIO_CALL BASS_Free(void) { return 1; }
DECODER_HANDLE AUDIO_CALL BASS_StreamCreateFile(DECODER_BOOL, const void*, uint64_t, uint64_t, uint32_t) { return 0; }
DECODER_BOOL AUDIO_CALL BASS_StreamFree(DECODER_HANDLE) { return 0; }
DECODER_BOOL AUDIO_CALL BASS_ChannelSetPosition(DECODER_HANDLE, uint64_t, uint32_t) { return 0; }
DECODER_BOOL AUDIO_CALL BASS_ChannelGetInfo(DECODER_HANDLE, void*) { return 0; }
uint32_t AUDIO_CALL BASS_ChannelIsActive(DECODER_HANDLE) { return 0; }
uint32_t AUDIO_CALL BASS_ChannelGetData(DECODER_HANDLE, void*, uint32_t) { return DECODER_DATA_ERROR; }

}
