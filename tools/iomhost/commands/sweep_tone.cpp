/*
 * Computes each sample from its index alone: a phase gives the sine, and a gain of one half,
 * lowered near both ends, gives the level.
 */
#include "commands/sweep_tone.h"

#include <cmath>

namespace iomhost {

std::vector<int16_t> SweepTone(int rate, double seconds) {
  const double pi = 3.14159265358979323846;
  const double low = 220.0;
  const double high = 3520.0;
  const double growth = std::log(high / low);
  const size_t count = static_cast<size_t>(std::lround(seconds * rate));
  const size_t fade = static_cast<size_t>(rate / 100);
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) {
    double t = static_cast<double>(i) / rate;
    // The integral of the rising frequency low * exp(growth * t / seconds); growth is ln 16, so
    // the sweep climbs by a factor of sixteen.
    double phase = 2 * pi * low * seconds / growth * (std::exp(growth * t / seconds) - 1);
    double gain = 0.5;
    // Distance to the nearer end; at 44,100 Hz the fade covers 441 samples on each side.
    size_t edge = i < count - 1 - i ? i : count - 1 - i;
    if (edge < fade) gain *= 0.5 - 0.5 * std::cos(pi * static_cast<double>(edge) / fade);
    samples[i] = static_cast<int16_t>(std::lround(gain * 32767.0 * std::sin(phase)));
  }
  return samples;
}

} // namespace iomhost
