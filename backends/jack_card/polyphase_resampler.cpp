#include "polyphase_resampler.h"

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
    return std::make_unique<PolyphaseResampler>(std::move(filter), KernelFunction(kernel));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The history starts as silence, so the first output has the first input as
// its newest frame.
PolyphaseResampler::PolyphaseResampler(std::shared_ptr<const PolyphaseFilter> filter,
                                       PolyphaseKernel kernel)
    : filter_(std::move(filter)), kernel_(kernel), history_(filter_->Taps() + kChunk),
      held_(filter_->Taps() - 1), cursor_{filter_->Taps() - 1, 0} {}

// Real-time: no allocation, no lock.
size_t PolyphaseResampler::Convert(const float* in, size_t frames, float* out, size_t capacity) {
  const size_t back = filter_->Taps() - 1;
  size_t written = 0;
  while (frames > 0) {
    const size_t chunk = std::min(frames, kChunk);
    std::memcpy(history_.data() + held_, in, chunk * sizeof(float));
    held_ += chunk;
    in += chunk;
    frames -= chunk;
    written +=
        kernel_(*filter_, history_.data(), held_, &cursor_, out + written, capacity - written);
    // Keep what the next output reaches back to; the filter reaches back
    // further than one step, so that is never past what is held.
    const size_t first = cursor_.newest - back;
    std::memmove(history_.data(), history_.data() + first, (held_ - first) * sizeof(float));
    held_ -= first;
    cursor_.newest -= first;
  }
  return written;
}

} // namespace jcard
