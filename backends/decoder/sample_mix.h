// How decoded float frames become the delivered 16-bit mono samples: the
// channels are averaged, so a mix never leaves the sample range and a file
// whose channels are equal comes out unchanged; samples beyond full scale
// clamp, NaN becomes silence.
//
// Threads: any. Real-time safe: no allocation, no lock.
#ifndef BACKENDS_DECODER_SAMPLE_MIX_H
#define BACKENDS_DECODER_SAMPLE_MIX_H

#include <cstdint>

namespace decoder_library {

// The mono sample of one interleaved frame of `channels` floats.
int16_t MixFrame(const float* frame, uint32_t channels);

} // namespace decoder_library

#endif
