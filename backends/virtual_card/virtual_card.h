// Control interface of the virtual sound card, our ASIO access library
// (libbassasio.so, BASSASIO.dll). A test or a host configures devices and
// signals here; the module sees only the contract functions.
//
// With no configuration the card has one device, "Virtual Card", with two
// inputs ("Input 1", "Input 2") and two outputs ("Output 1", "Output 2"), a
// real-time clock and loopback on every input. The environment variable
// VCARD_DEVICES, read once when the card is first used, replaces that default
// (see the backend's README for its form).
//
// Like a real ASIO driver, the card opens one device per process:
// BASS_ASIO_Init fails while a device is open, BASS_ASIO_Free comes first.
// Channels carry 16-bit samples; BASS_ASIO_ChannelSetFormat accepts only 16.
//
// Threads: every function may be called from any thread, except where a
// function says otherwise.
#ifndef BACKENDS_VIRTUAL_CARD_H
#define BACKENDS_VIRTUAL_CARD_H

#include <stddef.h>
#include <stdint.h>

#include "library_api.h"

#define VCARD_CALL LIBRARY_CALL
#if defined(AUDIO_LIBRARY_EXPORTS)
#define VCARD_API LIBRARY_EXPORT
#else
#define VCARD_API LIBRARY_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// One device as the card reports it. A channel count of 0 in a direction
// means that channel 0 of that direction is unknown to the card.
typedef struct VCARD_DEVICE_CONFIG {
  const char* name;   // device name, any length, 8-bit; null for ""
  const char* driver; // driver name; null for "vcard"
  int32_t inputs;
  int32_t outputs;
  const char* const* inputNames;  // `inputs` names, or null for "Input n" (n from 1);
                                  // a null entry gets its default name
  const char* const* outputNames; // `outputs` names, or null for "Output n"
  int32_t initFails;              // BASS_ASIO_Init of this device always fails
  int32_t clockNeverStarts;       // BASS_ASIO_Start succeeds but no period ever runs
} VCARD_DEVICE_CONFIG;

// Back to the default: the default device (or VCARD_DEVICES), real-time clock,
// default buffer, input sources as VCARD_DEVICES gives them (loopback unless it
// says otherwise), no recordings, counters zero; the harness reset as
// harness_reset does (its journal emptied and turned off: a test that reads it
// turns it on after each reset). Closes an open device without calling any
// procedure afterwards.
VCARD_API void VCARD_CALL vcard_reset(void);
// Removes every device, closing an open one first. Device-name pointers handed
// out before stay valid until the next vcard_clear_devices, vcard_configure or
// vcard_reset.
VCARD_API void VCARD_CALL vcard_clear_devices(void);
// Appends a device (at most 1024 channels per direction); returns its index,
// or -1 when the configuration is invalid.
VCARD_API int32_t VCARD_CALL vcard_add_device(const VCARD_DEVICE_CONFIG* config);
// Replaces every device by those of a text in the VCARD_DEVICES form, as
// vcard_clear_devices then vcard_add_device would. Returns the number of
// devices, or -1 (devices unchanged) when the text is malformed.
VCARD_API int32_t VCARD_CALL vcard_configure(const char* text);

// Clock. Real time by default: one period every bufferLength / rate seconds.
// In stepped mode no period runs until vcard_step.
VCARD_API void VCARD_CALL vcard_set_stepped(int32_t stepped);
// Stepped mode: runs `periods` periods on the clock thread and returns once
// they are done; returns the number run (0 when the device is not started,
// its clock never starts, the card is not in stepped mode, or when called
// from inside a sample procedure; fewer when the device stops meanwhile).
VCARD_API int32_t VCARD_CALL vcard_step(int32_t periods);
// Frames per period when BASS_ASIO_Start(0) asks for the default (256);
// 1 to 8192, other values are ignored. Used from the next BASS_ASIO_Start.
VCARD_API void VCARD_CALL vcard_set_default_buffer(int32_t frames);
// Periods run since the last BASS_ASIO_Init (kept after Stop and Free).
VCARD_API uint64_t VCARD_CALL vcard_periods_run(void);

// Signals of input channels.
enum {
  VCARD_SOURCE_LOOPBACK = 0, // the output channel with the same number, same device
  VCARD_SOURCE_SILENCE = 1,
  VCARD_SOURCE_COUNTER = 2, // 16-bit samples 0, 1, 2 ... wrapping at 65536, from the
                            // channel's enable
  VCARD_SOURCE_SINE = 3,    // `frequency` Hz, amplitude 0.5 of full scale
  VCARD_SOURCE_WAV = 4      // `path`, 16-bit mono PCM WAV, then silence
};
// Sets the source of input `channel` of `device`; kept until vcard_reset.
// Counter, sine and WAV start from their beginning at each enable and at each
// change of source. Returns 1, or 0 for an unknown device, channel or source,
// a sine frequency that is not positive, or a WAV file that cannot be read.
VCARD_API int32_t VCARD_CALL vcard_set_input_source(int32_t device, int32_t channel, int32_t source,
                                                    const char* path, double frequency);

// Output recording: every byte an output channel's procedure is asked for
// (bytes it did not fill count as silence) is kept in memory, and also
// written to a 16-bit mono WAV at `path` when path is not null. Recording
// starts empty; the file is written whole at each BASS_ASIO_Stop and
// BASS_ASIO_Free, when the recording is replaced and when the devices go.
// Returns 1, or 0 for an unknown device or output channel.
VCARD_API int32_t VCARD_CALL vcard_record_output(int32_t device, int32_t channel, const char* path);
// Copies up to `size` recorded bytes; returns how many were recorded in all.
VCARD_API size_t VCARD_CALL vcard_recorded_output(int32_t device, int32_t channel, void* buffer,
                                                  size_t size);

// What a channel of the open device looks like now; when no device is open,
// of the device open last (its channels then all disabled), until the next
// BASS_ASIO_Init or vcard_reset. Returns 1, or 0 for an unknown channel.
typedef struct VCARD_CHANNEL_STATE {
  int32_t enabled;
  int32_t paused;
  int32_t format; // as last set, 0 before
  double rate;    // as last set, 0 before
  uint64_t calls; // procedure calls since the channel was enabled
  uint64_t bytesAsked;
  uint64_t bytesReturned;
} VCARD_CHANNEL_STATE;
VCARD_API int32_t VCARD_CALL vcard_channel_state(int32_t input, int32_t channel,
                                                 VCARD_CHANNEL_STATE* state);
VCARD_API double VCARD_CALL vcard_device_rate(void);  // of the open device
VCARD_API int32_t VCARD_CALL vcard_open_device(void); // index, -1 when none is open
VCARD_API int32_t VCARD_CALL vcard_running(void);     // started and not stopped

#ifdef __cplusplus
}
#endif

#endif
