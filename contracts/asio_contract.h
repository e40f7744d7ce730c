// The ASIO access library as the module uses it: BASSASIO.dll on Win32,
// libbassasio.so elsewhere. Declared here from what the module passes and
// relies on; whatever exports these functions can stand behind the seam.
// Only src/audio/, the libraries that implement it and their tests include it.
#ifndef CONTRACTS_ASIO_CONTRACT_H
#define CONTRACTS_ASIO_CONTRACT_H

#include <stdint.h>

#include "library_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ASIO_BOOL;

// Filled by BASS_ASIO_GetDeviceInfo. The module reads only `name`.
typedef struct ASIO_DEVICE_INFO {
  const char* name;
  const char* driver;
} ASIO_DEVICE_INFO;

// Filled by BASS_ASIO_ChannelGetInfo. The module reads only `name`, which is
// zero-terminated within its 32 bytes.
typedef struct ASIO_CHANNEL_INFO {
  uint32_t group;
  uint32_t format;
  char name[32];
} ASIO_CHANNEL_INFO;

// The sample procedure, called on the library's own thread for every enabled
// channel: fills (output) or consumes (input) `length` bytes of `buffer` and
// returns the number of bytes it wrote (output) or 0 (input).
typedef uint32_t(AUDIO_CALL ASIO_SAMPLE_PROC)(ASIO_BOOL input, uint32_t channel, void* buffer,
                                              uint32_t length, void* user);

#define ASIO_FORMAT_16BIT 16
// BASS_ASIO_ChannelReset flags, combinable.
#define ASIO_RESET_DISABLE 1
#define ASIO_RESET_UNPAUSE 4
#define ASIO_RESET_FORMAT 8
#define ASIO_RESET_RATE 16

AUDIO_EXPORT ASIO_BOOL AUDIO_CALL BASS_ASIO_GetDeviceInfo(uint32_t device, ASIO_DEVICE_INFO* info);
AUDIO_EXPORT ASIO_BOOL AUDIO_CALL BASS_ASIO_Init(int32_t device);
AUDIO_EXPORT ASIO_BOOL AUDIO_CALL BASS_ASIO_Free(void);
AUDIO_EXPORT ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelGetInfo(ASIO_BOOL input, uint32_t channel,
                                                           ASIO_CHANNEL_INFO* info);
AUDIO_EXPORT ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelEnable(ASIO_BOOL input, uint32_t channel,
                                                          ASIO_SAMPLE_PROC* proc, void* user);
AUDIO_EXPORT ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelSetFormat(ASIO_BOOL input, uint32_t channel,
                                                             uint32_t format);
AUDIO_EXPORT ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelSetRate(ASIO_BOOL input, uint32_t channel,
                                                           double rate);
AUDIO_EXPORT ASIO_BOOL AUDIO_CALL BASS_ASIO_SetRate(double rate);
AUDIO_EXPORT ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelPause(ASIO_BOOL input, uint32_t channel);
AUDIO_EXPORT ASIO_BOOL AUDIO_CALL BASS_ASIO_ChannelReset(ASIO_BOOL input, int32_t channel,
                                                         uint32_t flags);
AUDIO_EXPORT ASIO_BOOL AUDIO_CALL BASS_ASIO_Start(uint32_t bufferLength);
AUDIO_EXPORT ASIO_BOOL AUDIO_CALL BASS_ASIO_Stop(void);

#ifdef __cplusplus
}
#endif

#endif
