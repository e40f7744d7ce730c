/*
 * Averages one frame's channels and rounds to 16 bits: 0.5 and 0.25 give 0.375, hence 12288.
 */
#include "sample_mix.h"

#include <cmath>

namespace decoder_library {

int16_t MixFrame(const float* frame, uint32_t channels) {
  double sum = 0;
  for (uint32_t c = 0; c < channels; ++c) sum += frame[c];
  const double scaled = sum / channels * 32768.0;
  if (!(scaled >= -32768.0)) return scaled < 0 ? -32768 : 0; // below the range, or NaN: silence
  if (scaled >= 32767.0) return 32767;
  // Halves round upward: -2.5 becomes -2.
  return static_cast<int16_t>(std::floor(scaled + 0.5));
}

} // namespace decoder_library
