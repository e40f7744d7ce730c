/*
 * Judges 16-bit samples that went through an audio path: whether a counter survived, what tone
 * they carry, and where a sent signal turns up in a recording. Align takes the onsets from
 * NonSilent, scores the lags around their distance with Correlation and refines the best one to a
 * fraction of a sample. The functions keep no state, and silent or empty input gives zero results
 * instead of a division by zero.
 */
#include "signal_checks.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace jack_test {

size_t LongestCounterRun(const std::vector<int16_t>& samples) {
  size_t best = samples.empty() ? 0 : 1;
  size_t run = 1;
  for (size_t n = 1; n < samples.size(); ++n) {
    // The sum is made in unsigned form and cut back to 16 bits, so 32767 is followed by -32768 and
    // -1 by 0.
    const auto expected = static_cast<int16_t>(static_cast<uint16_t>(samples[n - 1]) + 1);
    run = samples[n] == expected ? run + 1 : 1;
    if (run > best) best = run;
  }
  return best;
}

namespace {

// How far the true lag may lie from the onsets' distance: a resampler's
// filter makes a signal audible some samples before its delay, and a soft
// start keeps its first samples at 0 for a while.
constexpr size_t kOnsetSlack = 512;

// Dividing by the energies of the overlapping part alone makes the result independent of level: a
// copy at half volume still scores 1.
double Correlation(const std::vector<int16_t>& sent, const std::vector<int16_t>& heard,
                   size_t lag) {
  double product = 0, sentEnergy = 0, heardEnergy = 0;
  for (size_t n = 0; n < sent.size() && n + lag < heard.size(); ++n) {
    const double s = sent[n], h = heard[n + lag];
    product += s * h, sentEnergy += s * s, heardEnergy += h * h;
  }
  return sentEnergy > 0 && heardEnergy > 0 ? product / std::sqrt(sentEnergy * heardEnergy) : 0;
}

} // namespace

Tone MeasureTone(const std::vector<int16_t>& samples, double rate) {
  // Upward zero crossings, placed between samples by linear interpolation.
  double first = -1, last = -1;
  size_t cycles = 0;
  double energy = 0;
  for (size_t n = 1; n < samples.size(); ++n) {
    energy += static_cast<double>(samples[n]) * samples[n];
    if (samples[n - 1] < 0 && samples[n] >= 0) {
      // With -100 at index 10 and 300 at index 11 the crossing lies at 10 + 100/400 = 10.25.
      const double at = static_cast<double>(n - 1) +
                        samples[n - 1] / static_cast<double>(samples[n - 1] - samples[n]);
      // The first crossing only opens the measurement: crossings at 10.25, 110.25 and 210.25 are 2
      // cycles in 200 samples, 480 Hz at a rate of 48,000.
      if (first < 0) {
        first = at;
      } else {
        ++cycles;
      }
      last = at;
    }
  }
  Tone tone;
  if (cycles > 0) tone.frequency = static_cast<double>(cycles) * rate / (last - first);
  // A sine of peak A has mean power A²/2, hence the factor 2. The divisor is one less than the
  // size because the loop skips sample 0.
  if (samples.size() > 1)
    tone.amplitude = std::sqrt(2 * energy / static_cast<double>(samples.size() - 1)) / 32768;
  return tone;
}

Alignment Align(const std::vector<int16_t>& sent, const std::vector<int16_t>& heard,
                size_t maxLag) {
  // Only lags near the onsets' distance: every lag up to a second costs
  // minutes under the thread checker.
  const size_t sentOnset = NonSilent(sent).begin, heardOnset = NonSilent(heard).begin;
  const size_t guess = heardOnset > sentOnset ? heardOnset - sentOnset : 0;
  // Onsets at 100 and 1300 give a guess of 1200 and lags 688 to 1712, cut at maxLag; both ends are
  // clamped because size_t cannot go below 0.
  const size_t first = guess > kOnsetSlack ? guess - kOnsetSlack : 0;
  const size_t last = std::min(maxLag, guess + kOnsetSlack);
  // When maxLag lies below the whole window there is nothing to try, and the size computed next
  // would wrap.
  if (first > last) return Alignment();
  std::vector<double> values(last - first + 1);
  size_t best = 0;
  for (size_t n = 0; n < values.size(); ++n) {
    values[n] = Correlation(sent, heard, first + n);
    if (values[n] > values[best]) best = n;
  }
  Alignment alignment;
  alignment.correlation = values[best];
  alignment.delay = static_cast<double>(first + best);
  // The parabola needs a neighbour on both sides; a peak at the window's edge keeps its whole lag.
  if (best > 0 && best + 1 < values.size()) {
    const double before = values[best - 1], at = values[best], after = values[best + 1];
    const double curve = before - 2 * at + after;
    // Values 0.5, 0.9, 0.7 give a curve of -0.6, an offset of 1/6 and a peak of about 0.908. A
    // flat top has curve 0 and must not be divided by.
    if (curve < 0) {
      const double offset = 0.5 * (before - after) / curve;
      alignment.delay += offset;
      alignment.correlation = at - 0.25 * (before - after) * offset;
    }
  }
  return alignment;
}

Span NonSilent(const std::vector<int16_t>& samples) {
  Span span;
  while (span.begin < samples.size() && samples[span.begin] == 0) ++span.begin;
  // Zeros between sounds stay inside: {0, 3, 0, 4, 0} gives 1 to 4. Silence gives begin and end
  // both equal to the size.
  span.end = samples.size();
  while (span.end > span.begin && samples[span.end - 1] == 0) --span.end;
  return span;
}

std::vector<int16_t> ReadRawSamples(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Little-endian pairs; an odd last byte is dropped, and a file that cannot be opened gives no
  // samples.
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t n = 0; n < samples.size(); ++n)
    samples[n] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * n]) |
                                      (static_cast<uint8_t>(bytes[2 * n + 1]) << 8));
  return samples;
}

} // namespace jack_test
