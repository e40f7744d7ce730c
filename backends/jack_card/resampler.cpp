/*
 * Asks the polyphase converter first and turns to speexdsp only on null, so a null result means
 * neither could be made.
 */
#include "resampler.h"

#include "polyphase_resampler.h"
#include "speex_resampler.h"

namespace jcard {

std::unique_ptr<Resampler> Resampler::Create(uint64_t fromRate, uint64_t toRate, int quality) {
  std::unique_ptr<Resampler> polyphase = PolyphaseResampler::Create(fromRate, toRate, quality);
  if (polyphase != nullptr) return polyphase;
  return SpeexResampler::Create(fromRate, toRate, quality);
}

} // namespace jcard
