// The module's only way to the decoder library: 16-bit mono PCM decoded on
// demand from a file, in the module's own types.
//
// Threads: any thread; a stream handle is used by one thread at a time (the
// playback stream's lock sees to that).
#ifndef AUDIO_DECODER_H
#define AUDIO_DECODER_H

#include <cstdint>

namespace decoder {

using Handle = uint32_t; // 0: none

// Opening a run: update period 0, then the library on the given device.
void SetUpdatePeriodZero();
void Init(int32_t device);
void Free();

Handle OpenFile(const char* path); // 0 when the file cannot be decoded
void CloseStream(Handle stream);   // harmless for stale handles
void Rewind(Handle stream);
uint32_t SampleRate(Handle stream);                          // 0 when unknown
bool IsActive(Handle stream);                                // data remains
uint32_t Read(Handle stream, void* buffer, uint32_t length); // bytes written, 0 at failure or end

} // namespace decoder

#endif
