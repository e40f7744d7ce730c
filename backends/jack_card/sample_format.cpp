/*
 * Converts between 16-bit samples and floats, where full scale is 1.0.
 */
#include "sample_format.h"

#include <cmath>

namespace jcard {

void SamplesToFloats(const int16_t* samples, float* floats, size_t count) {
  for (size_t n = 0; n < count; ++n) floats[n] = static_cast<float>(samples[n]) * (1.0f / 32768.0f);
}

void FloatsToSamples(const float* floats, int16_t* samples, size_t count) {
  for (size_t n = 0; n < count; ++n) {
    const float scaled = floats[n] * 32768.0f;
    // 1.0 scales to 32768, one more than fits, so it is clamped before the cast.
    if (scaled >= 32767.0f) {
      samples[n] = 32767;
    } else if (scaled <= -32768.0f) {
      samples[n] = -32768;
    } else if (scaled == scaled) {
      samples[n] = static_cast<int16_t>(std::lrint(scaled));
    } else {
      // NaN, which fails every comparison, becomes silence.
      samples[n] = 0;
    }
  }
}

} // namespace jcard
