/*
 * Tries the polyphase converter first; a null from it, whatever the cause, hands the same rates
 * and quality to speexdsp.
 */
#include "dsp/resampler_choice.h"

#include "dsp/polyphase_resampler.h"
#include "dsp/speex_resampler.h"

namespace jcard {

std::unique_ptr<Resampler> CreateResampler(uint64_t fromRate, uint64_t toRate, int quality) {
  std::unique_ptr<Resampler> polyphase = PolyphaseResampler::Create(fromRate, toRate, quality);
  if (polyphase != nullptr) return polyphase;
  return SpeexResampler::Create(fromRate, toRate, quality);
}

} // namespace jcard
