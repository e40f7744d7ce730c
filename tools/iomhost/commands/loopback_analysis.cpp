/*
 * Finds the offset at which a recording best holds a played signal. FindPlayed first compares
 * sample by sample and returns at the earliest exact place. Failing that, it correlates the
 * signals at all offsets at once through Transform and divides by their energies, so that a change
 * of gain alone does not lower the score.
 */
#include "commands/loopback_analysis.h"

#include <cmath>
#include <complex>
#include <cstdlib>

namespace iomhost {

namespace {

using Complex = std::complex<double>;

enum class Direction { kForward, kInverse };

// In-place iterative radix-2 FFT; `values.size()` is a power of two.
void Transform(std::vector<Complex>& values, Direction direction) {
  const size_t n = values.size();
  // Puts the values in bit-reversed order, which the in-place passes below need; j is i with its
  // bits mirrored. With n = 8, index 1 swaps with 4 and 3 with 6, and i < j keeps a pair from
  // being swapped back.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(values[i], values[j]);
  }
  const double pi = 3.14159265358979323846;
  for (size_t length = 2; length <= n; length <<= 1) {
    double angle =
        2 * pi / static_cast<double>(length) * (direction == Direction::kInverse ? 1 : -1);
    Complex step(std::cos(angle), std::sin(angle));
    for (size_t start = 0; start < n; start += length) {
      Complex w(1);
      for (size_t k = 0; k < length / 2; ++k) {
        Complex even = values[start + k];
        Complex odd = values[start + k + length / 2] * w;
        values[start + k] = even + odd;
        values[start + k + length / 2] = even - odd;
        w *= step;
      }
    }
  }
  // A forward and an inverse pass together scale by n; the division restores the original scale.
  if (direction == Direction::kInverse)
    for (Complex& value : values) value /= static_cast<double>(n);
}

bool ExactAt(const std::vector<int16_t>& recording, const std::vector<int16_t>& played,
             size_t offset) {
  for (size_t i = 0; i < played.size(); ++i)
    if (recording[offset + i] != played[i]) return false;
  return true;
}

} // namespace

LoopbackMatch FindPlayed(const std::vector<int16_t>& recording,
                         const std::vector<int16_t>& played) {
  LoopbackMatch match;
  if (played.empty() || recording.size() < played.size()) return match;
  const size_t places = recording.size() - played.size() + 1;

  // The loudest played sample anchors the exact search: few places of the
  // recording carry that value, and only those are compared in full.
  size_t anchor = 0;
  for (size_t i = 1; i < played.size(); ++i)
    if (std::abs(played[i]) > std::abs(played[anchor])) anchor = i;
  for (size_t offset = 0; offset < places; ++offset) {
    if (recording[offset + anchor] == played[anchor] && ExactAt(recording, played, offset)) {
      match.kind = LoopbackMatch::kExact;
      match.offset = offset;
      match.correlation = 1;
      return match;
    }
  }

  // Zero padding to at least the sum of both lengths keeps the circular correlation from wrapping
  // into the offsets read below: 5 and 3 samples give a size of 8.
  size_t size = 1;
  while (size < recording.size() + played.size()) size <<= 1;
  std::vector<Complex> heard(size), sent(size);
  for (size_t i = 0; i < recording.size(); ++i) heard[i] = recording[i];
  for (size_t i = 0; i < played.size(); ++i) sent[i] = played[i];
  Transform(heard, Direction::kForward);
  Transform(sent, Direction::kForward);
  // The conjugate makes this a correlation: after the inverse, heard[offset] is the sum of
  // recording[offset + i] * played[i].
  for (size_t i = 0; i < size; ++i) heard[i] *= std::conj(sent[i]);
  Transform(heard, Direction::kInverse);

  double sentEnergy = 0;
  for (int16_t sample : played) sentEnergy += static_cast<double>(sample) * sample;
  // Energy of each window of the recording, from running sums.
  std::vector<double> running(recording.size() + 1, 0);
  for (size_t i = 0; i < recording.size(); ++i)
    running[i + 1] = running[i] + static_cast<double>(recording[i]) * recording[i];
  for (size_t offset = 0; offset < places; ++offset) {
    double windowEnergy = running[offset + played.size()] - running[offset];
    // A silent window has no energy and would divide by zero.
    if (windowEnergy <= 0) continue;
    // Played {2, 4} heard as {1, 2} gives 10 / sqrt(20 * 5) = 1.
    double correlation = heard[offset].real() / std::sqrt(sentEnergy * windowEnergy);
    if (correlation > match.correlation) {
      match.correlation = correlation;
      match.offset = offset;
    }
  }
  // Below the threshold kind stays kNone, while offset and correlation still tell the best place
  // found.
  if (match.correlation >= kSimilarCorrelation) match.kind = LoopbackMatch::kSimilar;
  return match;
}

} // namespace iomhost
