// 16-bit samples and JACK's floats. A sample s is s / 32768 exactly; a float
// goes back scaled by 32768, rounded to the nearest integer and clipped to
// the 16-bit range, so int16 -> float -> int16 returns every sample as it
// was. A NaN becomes 0.
//
// Threads: any. Real-time safe.
#ifndef BACKENDS_JACK_CARD_DSP_SAMPLE_FORMAT_H
#define BACKENDS_JACK_CARD_DSP_SAMPLE_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace jcard {

void SamplesToFloats(const int16_t* samples, float* floats, size_t count);
void FloatsToSamples(const float* floats, int16_t* samples, size_t count);

} // namespace jcard

#endif
