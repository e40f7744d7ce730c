/*
 * Runs one mono stream through a speexdsp state that the object owns from construction until its
 * destructor frees it.
 */
#include "dsp/speex_resampler.h"

#include <speex/speex_resampler.h>

#include <new>
#include <numeric>

namespace jcard {

std::unique_ptr<Resampler> SpeexResampler::Create(uint64_t fromRate, uint64_t toRate, int quality) {
  if (fromRate == 0 || toRate == 0) return nullptr;
  const uint64_t divisor = std::gcd(fromRate, toRate);
  const uint64_t num = fromRate / divisor;
  const uint64_t den = toRate / divisor;
  // The library takes the ratio's terms as 32-bit values; a larger term would be truncated to a
  // different ratio.
  if (num > UINT32_MAX || den > UINT32_MAX) return nullptr;
  int error = 0;
  SpeexResamplerState* state =
      speex_resampler_init_frac(1, static_cast<spx_uint32_t>(num), static_cast<spx_uint32_t>(den),
                                static_cast<spx_uint32_t>((fromRate + 500) / 1000),
                                static_cast<spx_uint32_t>((toRate + 500) / 1000), quality, &error);
  if (state == nullptr) return nullptr;
  std::unique_ptr<Resampler> resampler(new (std::nothrow) SpeexResampler(state));
  // No object took ownership of the state, so it is freed here.
  if (resampler == nullptr) speex_resampler_destroy(state);
  return resampler;
}

SpeexResampler::~SpeexResampler() { speex_resampler_destroy(state_); }

size_t SpeexResampler::Convert(const float* in, size_t frames, float* out, size_t capacity) {
  // Both counts go in as limits and come back as frames read and written; input beyond `consumed`
  // is not kept.
  spx_uint32_t consumed = static_cast<spx_uint32_t>(frames);
  spx_uint32_t written = static_cast<spx_uint32_t>(capacity);
  speex_resampler_process_float(state_, 0, in, &consumed, out, &written);
  return written;
}

} // namespace jcard
