#include "dsp/polyphase_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <numeric>
#include <tuple>

#include "dsp/shared_cache.h"

namespace jcard {
namespace {

// Beyond these a table is too large to stay in cache; speexdsp converts.
constexpr uint64_t kMostPhases = 1024;
constexpr uint64_t kMostTaps = 1024;
constexpr uint64_t kMostCoefficients = 512 * 1024;

constexpr double kPassband = 20000.0 / 44100.0; // of the lower rate
constexpr double kStopband = 0.5;

// The modified Bessel function I0, by its series.
double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 200 && term > sum * 1e-17; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// Kaiser's window shape for a stopband of `attenuation` dB.
double KaiserBeta(double attenuation) {
  if (attenuation > 50) return 0.1102 * (attenuation - 8.7);
  return 0.5842 * std::pow(attenuation - 21, 0.4) + 0.07886 * (attenuation - 21);
}

using Key = std::tuple<uint64_t, uint64_t, int>;

SharedCache<Key, PolyphaseFilter>& Filters() {
  static SharedCache<Key, PolyphaseFilter> filters;
  return filters;
}

} // namespace

// `cutoff` in cycles per input frame; the prototype runs at `phases` times
// the input rate.
PolyphaseFilter::PolyphaseFilter(uint32_t phases, uint32_t step, uint32_t taps, double cutoff,
                                 double beta)
    : phases_(phases), taps_(taps), stepFrames_(step / phases), stepPhases_(step % phases),
      storage_(static_cast<size_t>(phases) * taps + kTapAlign) {
  const auto address = reinterpret_cast<uintptr_t>(storage_.data());
  const uintptr_t aligned = (address + 4 * kTapAlign - 1) & ~uintptr_t{4 * kTapAlign - 1};
  rows_ = storage_.data() + (aligned - address) / sizeof(float);

  const double length = static_cast<double>(phases) * taps;
  const double centre = (length - 1) / 2;
  const double normalised = cutoff / phases; // cycles per prototype sample
  const double window = BesselI0(beta);
  std::vector<double> row(taps);
  for (uint32_t phase = 0; phase < phases; ++phase) {
    double sum = 0;
    for (uint32_t tap = 0; tap < taps; ++tap) {
      // Coefficient j (newest input first) is prototype sample phase + j * phases.
      const double index = phase + static_cast<double>(taps - 1 - tap) * phases;
      const double t = index - centre;
      const double sinc =
          t == 0 ? 1 : std::sin(2 * M_PI * normalised * t) / (2 * M_PI * normalised * t);
      const double edge = 2 * index / (length - 1) - 1;
      const double kaiser = BesselI0(beta * std::sqrt(std::max(0.0, 1 - edge * edge))) / window;
      row[tap] = sinc * kaiser;
      sum += row[tap];
    }
    float* out = rows_ + static_cast<size_t>(phase) * taps;
    for (uint32_t tap = 0; tap < taps; ++tap) out[tap] = static_cast<float>(row[tap] / sum);
  }
}

std::shared_ptr<const PolyphaseFilter> PolyphaseFilter::Shared(uint64_t fromRate, uint64_t toRate,
                                                               int quality) {
  if (fromRate == 0 || toRate == 0 || quality < 0 || quality > 10) return nullptr;
  const uint64_t divisor = std::gcd(fromRate, toRate);
  const uint64_t step = fromRate / divisor; // input frames per `phases` outputs
  const uint64_t phases = toRate / divisor;
  if (phases > kMostPhases) return nullptr;
  // Kaiser's estimate of the length for the attenuation over the transition,
  // in input frames.
  const double attenuation = AttenuationDb(quality);
  const double lower = static_cast<double>(std::min(fromRate, toRate));
  const double transition = (kStopband - kPassband) * lower / static_cast<double>(fromRate);
  const auto estimate =
      static_cast<uint64_t>(std::ceil((attenuation - 7.95) / (14.36 * transition)));
  const uint64_t taps = (estimate + kTapAlign - 1) / kTapAlign * kTapAlign;
  // The window reaches back at least one output's step, so that a call
  // always keeps the frames its next output needs.
  if (taps > kMostTaps || taps * phases > kMostCoefficients || taps <= step / phases + 1)
    return nullptr;
  const double cutoff = (kPassband + kStopband) / 2 * lower / static_cast<double>(fromRate);
  const double beta = KaiserBeta(attenuation);
  try {
    return Filters().Get(Key{fromRate / divisor, toRate / divisor, quality}, [&] {
      return std::make_shared<const PolyphaseFilter>(static_cast<uint32_t>(phases),
                                                     static_cast<uint32_t>(step),
                                                     static_cast<uint32_t>(taps), cutoff, beta);
    });
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

} // namespace jcard
