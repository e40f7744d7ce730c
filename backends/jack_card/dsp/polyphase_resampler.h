// A resampler stream through a shared polyphase table (PolyphaseFilter):
// the channel keeps only the input frames its next outputs reach back to.
//
// Threads: as Resampler.
#ifndef BACKENDS_JACK_CARD_DSP_POLYPHASE_RESAMPLER_H
#define BACKENDS_JACK_CARD_DSP_POLYPHASE_RESAMPLER_H

#include <memory>
#include <vector>

#include "dsp/polyphase_filter.h"
#include "dsp/polyphase_kernels.h"
#include "dsp/resampler.h"

namespace jcard {

class PolyphaseResampler final : public Resampler {
public:
  // Rates in millihertz. Null when no table serves the pair at `quality`
  // (PolyphaseFilter::Shared) or `kernel` does not run on this processor.
  static std::unique_ptr<Resampler> Create(uint64_t fromRate, uint64_t toRate, int quality,
                                           Kernel kernel = FastestKernel());

  size_t Convert(const float* in, size_t frames, float* out, size_t capacity) override;
  PolyphaseResampler* Polyphase() override { return this; }

  PolyphaseResampler(std::shared_ptr<const PolyphaseFilter> filter, Kernel kernel);

  // Input frames taken into the history at a time.
  static constexpr size_t kChunk = 1024;

  // For converting lanes together (LaneBatch): whether `other` stands at the
  // same point of the same filter, so that both give their outputs at the
  // same moments; Take appends at most kChunk frames to the history, and
  // Trim, once the cursor has moved past them, keeps what the next output
  // reaches back to.
  bool InStepWith(const PolyphaseResampler& other) const;
  void Take(const float* in, size_t frames);
  void Trim();
  const PolyphaseFilter& Filter() const { return *filter_; }
  const float* History() const { return history_.data(); }
  size_t Held() const { return held_; }
  PolyphaseCursor& Cursor() { return cursor_; }
  Kernel KernelKind() const { return kind_; }

private:
  std::shared_ptr<const PolyphaseFilter> filter_;
  Kernel kind_;
  PolyphaseKernel kernel_;
  std::vector<float> history_; // the window's past, then the chunk being converted
  size_t held_;                // frames in history_
  PolyphaseCursor cursor_;
};

} // namespace jcard

#endif
