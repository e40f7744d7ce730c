// One mono stream converted from one rate to another by speexdsp, by default
// at quality 7: flat to 20 kHz and aliasing below -100 dB between 44,100 and
// 48,000 Hz, at a sixth of the cost of libsamplerate's converter that is as
// flat (bench/README.md). The output keeps the filter's delay in its stream,
// so output starts with the first input.
//
// Threads: built and destroyed outside the process callback; Convert on one
// thread at a time, allocating nothing.
#ifndef BACKENDS_JACK_CARD_RESAMPLER_H
#define BACKENDS_JACK_CARD_RESAMPLER_H

#include <cstddef>
#include <cstdint>
#include <memory>

struct SpeexResamplerState_;

namespace jcard {

class Resampler {
public:
  // Rates in millihertz; quality 0 (cheapest) to 10. Null when speexdsp
  // cannot convert between them.
  static std::unique_ptr<Resampler> Create(uint64_t fromRate, uint64_t toRate, int quality);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Converts `frames` frames of `in` as far as `capacity` frames of `out`
  // allow; returns the frames written. Input that does not fit is dropped.
  size_t Convert(const float* in, size_t frames, float* out, size_t capacity);

private:
  explicit Resampler(SpeexResamplerState_* state) : state_(state) {}
  SpeexResamplerState_* state_;
};

} // namespace jcard

#endif
