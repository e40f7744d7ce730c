#include "dsp/sample_format.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jcard {
namespace {

int16_t ToSample(float value) {
  const float scaled = value * 32768.0f;
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  if (scaled != scaled) return 0;
  return static_cast<int16_t>(std::lrint(scaled));
}

} // namespace

void SamplesToFloats(const int16_t* samples, float* floats, size_t count) {
  for (size_t n = 0; n < count; ++n) floats[n] = static_cast<float>(samples[n]) * (1.0f / 32768.0f);
}

#if defined(__SSE2__)
// Eight samples a step: NaN masked to 0, clipped in float (so that a value
// beyond int32 never reaches the conversion), rounded to nearest even as
// lrint does in the default rounding mode, then packed.
void FloatsToSamples(const float* floats, int16_t* samples, size_t count) {
  const __m128 scale = _mm_set1_ps(32768.0f);
  const __m128 top = _mm_set1_ps(32767.0f);
  const __m128 bottom = _mm_set1_ps(-32768.0f);
  size_t n = 0;
  for (; n + 8 <= count; n += 8) {
    __m128 low = _mm_mul_ps(_mm_loadu_ps(floats + n), scale);
    __m128 high = _mm_mul_ps(_mm_loadu_ps(floats + n + 4), scale);
    low = _mm_and_ps(low, _mm_cmpord_ps(low, low));
    high = _mm_and_ps(high, _mm_cmpord_ps(high, high));
    low = _mm_min_ps(_mm_max_ps(low, bottom), top);
    high = _mm_min_ps(_mm_max_ps(high, bottom), top);
    const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(low), _mm_cvtps_epi32(high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + n), packed);
  }
  for (; n < count; ++n) samples[n] = ToSample(floats[n]);
}
#else
void FloatsToSamples(const float* floats, int16_t* samples, size_t count) {
  for (size_t n = 0; n < count; ++n) samples[n] = ToSample(floats[n]);
}
#endif

} // namespace jcard
