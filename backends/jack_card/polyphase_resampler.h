// A resampler stream through a shared polyphase table (PolyphaseFilter):
// the channel keeps only the input frames its next outputs reach back to.
//
// Threads: as Resampler.
#ifndef BACKENDS_JACK_CARD_POLYPHASE_RESAMPLER_H
#define BACKENDS_JACK_CARD_POLYPHASE_RESAMPLER_H

#include <memory>
#include <vector>

#include "polyphase_filter.h"
#include "polyphase_kernels.h"
#include "resampler.h"

namespace jcard {

class PolyphaseResampler final : public Resampler {
public:
  // Rates in millihertz. Null when no table serves the pair at `quality`
  // (PolyphaseFilter::Shared) or `kernel` does not run on this processor.
  static std::unique_ptr<Resampler> Create(uint64_t fromRate, uint64_t toRate, int quality,
                                           Kernel kernel = FastestKernel());

  size_t Convert(const float* in, size_t frames, float* out, size_t capacity) override;

  PolyphaseResampler(std::shared_ptr<const PolyphaseFilter> filter, PolyphaseKernel kernel);

private:
  // Input frames taken into the history at a time.
  static constexpr size_t kChunk = 1024;

  std::shared_ptr<const PolyphaseFilter> filter_;
  PolyphaseKernel kernel_;
  std::vector<float> history_; // the window's past, then the chunk being converted
  size_t held_;                // frames in history_
  PolyphaseCursor cursor_;
};

} // namespace jcard

#endif
