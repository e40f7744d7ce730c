/*
 * Jobs gather through Add, and Run walks them in order: each job not yet done leads a search by
 * Gather for later jobs in step with it. A large enough group goes through RunTogether, which
 * marks its members done so that the walk passes over them; otherwise the leading job converts
 * alone. Input pointers must stay valid until Run, which empties the list for the next direction.
 */
#include "dsp/lane_batch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dsp/polyphase_resampler.h"

namespace jcard {

LaneBatch::LaneBatch(size_t lanes)
    : jobs_(lanes), group_(kMostTogether), histories_(kMostTogether), outs_(kMostTogether),
      capacities_(kMostTogether) {
  // Too few lanes for a pass: interleaved_ stays null, and Gather then answers 1 for every job.
  if (lanes < kLeastTogether) return;
  storage_.resize(kRows * kMostTogether + 8);
  const auto address = reinterpret_cast<uintptr_t>(storage_.data());
  // Skips to the next 32-byte boundary: an address 16 past one skips 16 bytes, 4 floats. At most 7
  // are skipped, within the 8 spare.
  interleaved_ = storage_.data() + ((32 - address % 32) % 32) / sizeof(float);
}

// Process thread. Real-time: no allocation.
void LaneBatch::Add(Resampler* resampler, const float* in, size_t frames, SampleQueue* queue) {
  if (count_ < jobs_.size()) jobs_[count_++] = Job{resampler, in, frames, queue, false};
}

size_t LaneBatch::Gather(size_t first) {
  PolyphaseResampler* lead = jobs_[first].resampler->Polyphase();
  const size_t frames = jobs_[first].frames;
  if (interleaved_ == nullptr || lead == nullptr || frames > PolyphaseResampler::kChunk ||
      lead->Held() + frames > kRows)
    return 1;
  size_t count = 0;
  group_[count++] = first;
  for (size_t n = first + 1; n < count_ && count < kMostTogether; ++n) {
    const Job& job = jobs_[n];
    PolyphaseResampler* other = job.resampler->Polyphase();
    if (!job.done && job.frames == frames && other != nullptr && other->InStepWith(*lead))
      group_[count++] = n;
  }
  return count;
}

// Process thread. Real-time: no allocation, no lock.
void LaneBatch::Run() {
  for (size_t n = 0; n < count_; ++n) {
    Job& job = jobs_[n];
    if (job.done) continue;
    const size_t together = Gather(n);
    if (together >= kLeastTogether) {
      RunTogether(together);
      continue;
    }
    job.queue->Added(
        job.resampler->Convert(job.in, job.frames, job.queue->Tail(), job.queue->Room()));
    job.done = true;
  }
  count_ = 0;
}

void LaneBatch::RunTogether(size_t count) {
  // The kernel loop has only these two widths: 24 lanes use rows of 32, 40 use rows of 64.
  const size_t width = count <= 32 ? 32 : kMostTogether;
  PolyphaseResampler* lead = jobs_[group_[0]].resampler->Polyphase();
  const size_t frames = jobs_[group_[0]].frames;
  for (size_t l = 0; l < count; ++l) {
    Job& job = jobs_[group_[l]];
    PolyphaseResampler* resampler = job.resampler->Polyphase();
    resampler->Take(job.in, frames);
    histories_[l] = resampler->History();
    outs_[l] = job.queue->Tail();
    capacities_[l] = job.queue->Room();
  }
  const size_t held = lead->Held();
  for (size_t t = 0; t < held; ++t) {
    float* row = interleaved_ + t * width;
    for (size_t l = 0; l < count; ++l) row[l] = histories_[l][t];
    // The kernel computes the full width, so unused lanes get silence instead of an earlier pass's
    // values.
    std::fill(row + count, row + width, 0.0f);
  }
  PolyphaseCursor cursor = lead->Cursor();
  const size_t produced =
      VerticalFunction(lead->KernelKind())(lead->Filter().Table(), interleaved_, held, width,
                                           &cursor, outs_.data(), capacities_.data(), count);
  for (size_t l = 0; l < count; ++l) {
    Job& job = jobs_[group_[l]];
    PolyphaseResampler* resampler = job.resampler->Polyphase();
    // One cursor for the whole group keeps its lanes in step for the next period.
    resampler->Cursor() = cursor;
    resampler->Trim();
    // The count includes outputs that found no room: with 280 produced and room for 270, 270 are
    // added.
    job.queue->Added(std::min(produced, capacities_[l]));
    job.done = true;
  }
}

} // namespace jcard
