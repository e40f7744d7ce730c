// The one sample rate of the module: every device record reports it, every
// stream runs its channel at it and the decoder library is opened at it.
#ifndef AUDIO_STREAM_FORMAT_H
#define AUDIO_STREAM_FORMAT_H

#include <cstdint>

namespace audio {

constexpr int32_t kSampleRate = 44100;

} // namespace audio

#endif
