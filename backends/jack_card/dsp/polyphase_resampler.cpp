#include "dsp/polyphase_resampler.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace jcard {

std::unique_ptr<Resampler> PolyphaseResampler::Create(uint64_t fromRate, uint64_t toRate,
                                                      int quality, Kernel kernel) {
  if (!Runs(kernel)) return nullptr;
  std::shared_ptr<const PolyphaseFilter> filter =
      PolyphaseFilter::Shared(fromRate, toRate, quality);
  if (filter == nullptr) return nullptr;
  try {
    return std::make_unique<PolyphaseResampler>(std::move(filter), kernel);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The history starts as silence, so the first output has the first input as
// its newest frame.
PolyphaseResampler::PolyphaseResampler(std::shared_ptr<const PolyphaseFilter> filter, Kernel kernel)
    : filter_(std::move(filter)), kind_(kernel), kernel_(KernelFunction(kernel)),
      history_(filter_->Taps() + kChunk),
      held_(filter_->Taps() - 1), cursor_{filter_->Taps() - 1, 0} {}

// Real-time: no allocation, no lock.
size_t PolyphaseResampler::Convert(const float* in, size_t frames, float* out, size_t capacity) {
  size_t written = 0;
  while (frames > 0) {
    const size_t chunk = std::min(frames, kChunk);
    Take(in, chunk);
    in += chunk;
    frames -= chunk;
    written += kernel_(filter_->Table(), history_.data(), held_, &cursor_, out + written,
                       capacity - written);
    Trim();
  }
  return written;
}

bool PolyphaseResampler::InStepWith(const PolyphaseResampler& other) const {
  return filter_ == other.filter_ && held_ == other.held_ &&
         cursor_.newest == other.cursor_.newest && cursor_.phase == other.cursor_.phase;
}

void PolyphaseResampler::Take(const float* in, size_t frames) {
  std::memcpy(history_.data() + held_, in, frames * sizeof(float));
  held_ += frames;
}

// The filter reaches back further than one step, so what the next output
// needs is never past what is held.
void PolyphaseResampler::Trim() {
  const size_t first = cursor_.newest - (filter_->Taps() - 1);
  std::memmove(history_.data(), history_.data() + first, (held_ - first) * sizeof(float));
  held_ -= first;
  cursor_.newest -= first;
}

} // namespace jcard
