// One 16-bit sample from a decoded frame, made exactly as the module's decoder
// makes it, so that loopback looks for the very samples the module plays.
// Pure: any thread.
#ifndef IOMHOST_SOUND_MONO_SAMPLE_H
#define IOMHOST_SOUND_MONO_SAMPLE_H

#include <cmath>
#include <cstdint>

namespace iomhost {

// `frame` holds `channels` samples at full scale 1.0; their mean, rounded,
// clamped to 16 bits, NaN as silence.
inline int16_t MonoSample(const float* frame, int channels) {
  double sum = 0;
  for (int channel = 0; channel < channels; ++channel) sum += frame[channel];
  const double scaled = sum / channels * 32768.0;
  if (!(scaled >= -32768.0)) return scaled < 0 ? -32768 : 0;
  if (scaled >= 32767.0) return 32767;
  return static_cast<int16_t>(std::floor(scaled + 0.5));
}

} // namespace iomhost

#endif
