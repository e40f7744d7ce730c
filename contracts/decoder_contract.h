// The decoder library as the module uses it: BASS.dll on Win32, libbass.so
// elsewhere. Declared here from what the module passes and relies on. Only
// src/audio/, the libraries that implement it and their tests include it.
#ifndef CONTRACTS_DECODER_CONTRACT_H
#define CONTRACTS_DECODER_CONTRACT_H

#include <stdint.h>

#include "library_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t DECODER_BOOL;
typedef uint32_t DECODER_HANDLE; // 0: none

#define DECODER_CONFIG_UPDATE_PERIOD 1
#define DECODER_INIT_MONO 2
// Decode-only, software, mono stream.
#define DECODER_STREAM_FLAGS 0x200012u
#define DECODER_POSITION_BYTES 0
#define DECODER_ACTIVE_PLAYING 1
#define DECODER_DATA_ERROR 0xFFFFFFFFu

// BASS_ChannelGetInfo fills a record whose first field is the sample rate in
// Hz. Its full size belongs to the library; callers hand it at least this many
// zeroed bytes.
#define DECODER_CHANNEL_INFO_BYTES 256

AUDIO_EXPORT DECODER_BOOL AUDIO_CALL BASS_SetConfig(uint32_t option, uint32_t value);
AUDIO_EXPORT DECODER_BOOL AUDIO_CALL BASS_Init(int32_t device, uint32_t rate, uint32_t flags,
                                               void* window, const void* classId);
AUDIO_EXPORT DECODER_BOOL AUDIO_CALL BASS_Free(void);
AUDIO_EXPORT DECODER_HANDLE AUDIO_CALL BASS_StreamCreateFile(DECODER_BOOL inMemory,
                                                             const void* file, uint64_t offset,
                                                             uint64_t length, uint32_t flags);
AUDIO_EXPORT DECODER_BOOL AUDIO_CALL BASS_StreamFree(DECODER_HANDLE stream);
AUDIO_EXPORT DECODER_BOOL AUDIO_CALL BASS_ChannelSetPosition(DECODER_HANDLE stream,
                                                             uint64_t position, uint32_t mode);
AUDIO_EXPORT DECODER_BOOL AUDIO_CALL BASS_ChannelGetInfo(DECODER_HANDLE stream, void* info);
AUDIO_EXPORT uint32_t AUDIO_CALL BASS_ChannelIsActive(DECODER_HANDLE stream);
AUDIO_EXPORT uint32_t AUDIO_CALL BASS_ChannelGetData(DECODER_HANDLE stream, void* buffer,
                                                     uint32_t length);

#ifdef __cplusplus
}
#endif

#endif
