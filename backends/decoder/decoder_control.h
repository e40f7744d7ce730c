// Control interface of our decoder library (libbass.so, BASS.dll): what a test
// needs to see beyond the journal. The module uses only the contract functions.
//
// What the library does, in short: BASS_StreamCreateFile(0, path, 0, 0, flags
// with decode and mono) opens a file (libsndfile formats on Linux, PCM and
// float WAV on Win32) as a stream of 16-bit mono samples, the channels
// averaged. Files with no channel, more than DECODER_CHANNELS_MAX channels or a
// rate outside DECODER_RATE_MIN..DECODER_RATE_MAX are refused (handle 0).
// Streams work without BASS_Init; BASS_Free frees them all. Handles count up
// from 1 and are never given out twice, not even across decoder_reset.
//
// Threads: every function may be called from any thread.
#ifndef BACKENDS_DECODER_CONTROL_H
#define BACKENDS_DECODER_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#include "library_api.h"

#define DECODER_CALL LIBRARY_CALL
#if defined(AUDIO_LIBRARY_EXPORTS)
#define DECODER_API LIBRARY_EXPORT
#else
#define DECODER_API LIBRARY_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define DECODER_RATE_MIN 1000u
#define DECODER_RATE_MAX 768000u
#define DECODER_CHANNELS_MAX 1024u

// What BASS_ChannelGetInfo writes: these 16 bytes and nothing beyond.
typedef struct DECODER_STREAM_INFO {
  uint32_t rate;           // the file's sample rate in Hz
  uint32_t channels;       // channels delivered: 1
  uint32_t bits;           // bits per delivered sample: 16
  uint32_t sourceChannels; // channels in the file, averaged into one
} DECODER_STREAM_INFO;

#ifdef __cplusplus
static_assert(sizeof(DECODER_STREAM_INFO) == 16, "DECODER_STREAM_INFO is 16 bytes");
static_assert(offsetof(DECODER_STREAM_INFO, rate) == 0, "the rate comes first");
static_assert(offsetof(DECODER_STREAM_INFO, sourceChannels) == 12, "sourceChannels at 12");
#else
_Static_assert(sizeof(DECODER_STREAM_INFO) == 16, "DECODER_STREAM_INFO is 16 bytes");
_Static_assert(offsetof(DECODER_STREAM_INFO, rate) == 0, "the rate comes first");
_Static_assert(offsetof(DECODER_STREAM_INFO, sourceChannels) == 12, "sourceChannels at 12");
#endif

// Streams open now.
DECODER_API int32_t DECODER_CALL decoder_open_streams(void);
// 1 between a successful BASS_Init and the next BASS_Free.
DECODER_API int32_t DECODER_CALL decoder_initialised(void);
// Back to the start: every stream freed, not initialised, the harness reset
// as harness_reset does (its journal emptied and turned off). Handles keep
// counting up.
DECODER_API void DECODER_CALL decoder_reset(void);
// The file reader of this build: "libsndfile" or "wav" (PCM and float WAV only).
DECODER_API const char* DECODER_CALL decoder_reader(void);
// Milliseconds a stream created now decodes ahead, as DECODER_READ_AHEAD_MS
// gives them (README.md); 0: no read-ahead.
DECODER_API uint32_t DECODER_CALL decoder_read_ahead_ms(void);
// 1 when a read of a stream created now that finds the read-ahead behind
// decodes the rest on the caller's thread (DECODER_WAIT_FOR_DATA=1); 0 when
// it gives what is decoded.
DECODER_API int32_t DECODER_CALL decoder_waits_for_data(void);

#ifdef __cplusplus
}
#endif

#endif
