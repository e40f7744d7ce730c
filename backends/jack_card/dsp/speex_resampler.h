// A resampler stream through speexdsp, for any pair of rates and every
// quality from 0 to 10.
//
// Threads: as Resampler.
#ifndef BACKENDS_JACK_CARD_DSP_SPEEX_RESAMPLER_H
#define BACKENDS_JACK_CARD_DSP_SPEEX_RESAMPLER_H

#include "dsp/resampler.h"

struct SpeexResamplerState_;

namespace jcard {

class SpeexResampler final : public Resampler {
public:
  // Rates in millihertz. Null when speexdsp cannot convert between them.
  static std::unique_ptr<Resampler> Create(uint64_t fromRate, uint64_t toRate, int quality);
  ~SpeexResampler() override;
  SpeexResampler(const SpeexResampler&) = delete;
  SpeexResampler& operator=(const SpeexResampler&) = delete;

  size_t Convert(const float* in, size_t frames, float* out, size_t capacity) override;

private:
  explicit SpeexResampler(SpeexResamplerState_* state) : state_(state) {}
  SpeexResamplerState_* state_;
};

} // namespace jcard

#endif
