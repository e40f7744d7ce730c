// What the JACK tests look for in the samples that come through.
#ifndef TESTS_JACK_SIGNAL_CHECKS_H
#define TESTS_JACK_SIGNAL_CHECKS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jack_test {

// The longest run in which every sample is the one before plus 1 (wrapping
// at 16 bits), as a counter arrives when nothing is lost or changed.
size_t LongestCounterRun(const std::vector<int16_t>& samples);

struct Tone {
  double frequency = 0; // Hz
  double amplitude = 0; // of full scale
};
// The frequency of a steady tone from its zero crossings, and its amplitude
// from its power.
Tone MeasureTone(const std::vector<int16_t>& samples, double rate);

struct Alignment {
  double correlation = 0; // normalised, at the best lag refined between samples
  double delay = 0;       // samples, with the fraction the refinement finds
};
// Where `sent` lies in `heard` (lags up to `maxLag`, within a few hundred
// samples of the distance between their first sounds). Two rate conversions
// leave a delay that is a fraction of a sample off the grid; the peak is
// refined by a parabola through the three best lags.
Alignment Align(const std::vector<int16_t>& sent, const std::vector<int16_t>& heard, size_t maxLag);

// Index of the first and one past the last sample that is not 0.
struct Span {
  size_t begin = 0;
  size_t end = 0;
};
Span NonSilent(const std::vector<int16_t>& samples);

std::vector<int16_t> ReadRawSamples(const std::string& path);

} // namespace jack_test

#endif
