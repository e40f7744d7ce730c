// One mono stream converted from one rate to another. Between rates whose
// ratio has small terms (44,100 and 48,000 Hz, 48,000 and 96,000 Hz) the
// card's own polyphase filter converts: flat to 20 kHz and stopped by 100 dB
// from 22,050 Hz at the default quality 7, at a fraction of speexdsp's cost
// (bench/README.md); each quality step stops 10 dB more or less. Any other
// pair goes through speexdsp at that quality. The output keeps the filter's
// delay in its stream, so output starts with the first input.
//
// Threads: built and destroyed outside the process callback; Convert on one
// thread at a time, allocating nothing.
#ifndef BACKENDS_JACK_CARD_DSP_RESAMPLER_H
#define BACKENDS_JACK_CARD_DSP_RESAMPLER_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace jcard {

// The resampler's quality, 0 (cheapest) to 10, when the settings name none.
constexpr int kDefaultQuality = 7;

class PolyphaseResampler;

class Resampler {
public:
  virtual ~Resampler() = default;

  // Converts `frames` frames of `in` as far as `capacity` frames of `out`
  // allow; returns the frames written. Input that does not fit is dropped.
  virtual size_t Convert(const float* in, size_t frames, float* out, size_t capacity) = 0;
  // This stream as a polyphase one, for converting many lanes together
  // (LaneBatch); null for speexdsp.
  virtual PolyphaseResampler* Polyphase() { return nullptr; }
};

} // namespace jcard

#endif
