// The outer loops of the polyphase kernels, written once: each kernel file
// instantiates them with its own instruction set's arithmetic, a type that
// gives
//   static void Dot4(const Batch& batch, size_t taps, float* sums);
//     the sums of the batch's first `count` outputs (the rest may be written);
//   template <size_t Width>
//   static void VerticalStep(const float* row, const float* window, size_t taps, float* sums);
//     one frame's outputs for `Width` lanes side by side.
// Only the kernel files include this, and all of it has internal linkage: a
// shared copy compiled with one set's flags could be the one the linker
// keeps for every caller, and fault on a processor without that set.
//
// Threads: any. Real-time safe: no allocation, no lock.
#ifndef BACKENDS_JACK_CARD_DSP_POLYPHASE_KERNEL_LOOPS_H
#define BACKENDS_JACK_CARD_DSP_POLYPHASE_KERNEL_LOOPS_H

#include <cstddef>
#include <cstdint>

#include "dsp/polyphase_kernels.h"

namespace jcard {
namespace {

inline const float* RowOf(const PolyphaseTable& table, uint32_t phase) {
  return table.rows + static_cast<size_t>(phase) * table.taps;
}

inline void Advance(const PolyphaseTable& table, PolyphaseCursor* cursor) {
  cursor->newest += table.stepFrames;
  cursor->phase += table.stepPhases;
  if (cursor->phase >= table.phases) {
    cursor->phase -= table.phases;
    ++cursor->newest;
  }
}

// Four outputs at a time, so that their sums run side by side rather than
// each waiting on its own additions. A last batch of fewer repeats its first
// output; each output's sum is the same in any batch, so the stream does not
// depend on how its input was cut into calls.
struct Batch {
  const float* rows[4];
  const float* windows[4];
  size_t count;
};

inline void Gather(const PolyphaseTable& table, const float* history, size_t frames,
                   PolyphaseCursor* cursor, size_t room, Batch* batch) {
  const size_t back = table.taps - 1;
  batch->count = 0;
  for (; batch->count < 4 && batch->count < room && cursor->newest < frames;
       Advance(table, cursor)) {
    batch->rows[batch->count] = RowOf(table, cursor->phase);
    batch->windows[batch->count] = history + cursor->newest - back;
    ++batch->count;
  }
  for (size_t k = batch->count; k < 4; ++k) {
    batch->rows[k] = batch->rows[0];
    batch->windows[k] = batch->windows[0];
  }
}

inline void Skip(const PolyphaseTable& table, size_t frames, PolyphaseCursor* cursor) {
  while (cursor->newest < frames) Advance(table, cursor);
}

inline void Scatter(const float* sums, size_t k, float* const* outs, const size_t* capacities,
                    size_t lanes) {
  for (size_t l = 0; l < lanes; ++l) {
    if (k < capacities[l]) outs[l][k] = sums[l];
  }
}

template <typename Isa>
size_t Convert(const PolyphaseTable& table, const float* history, size_t frames,
               PolyphaseCursor* cursor, float* out, size_t capacity) {
  size_t written = 0;
  Batch batch;
  float sums[4];
  for (Gather(table, history, frames, cursor, capacity, &batch); batch.count > 0;
       Gather(table, history, frames, cursor, capacity - written, &batch)) {
    Isa::Dot4(batch, table.taps, sums);
    for (size_t k = 0; k < batch.count; ++k) out[written++] = sums[k];
  }
  Skip(table, frames, cursor);
  return written;
}

template <typename Isa>
size_t Vertical(const PolyphaseTable& table, const float* history, size_t frames, size_t width,
                PolyphaseCursor* cursor, float* const* outs, const size_t* capacities,
                size_t lanes) {
  const size_t taps = table.taps;
  float sums[64];
  size_t k = 0;
  for (; cursor->newest < frames; Advance(table, cursor), ++k) {
    const float* window = history + (cursor->newest + 1 - taps) * width;
    if (width == 32) {
      Isa::template VerticalStep<32>(RowOf(table, cursor->phase), window, taps, sums);
    } else {
      Isa::template VerticalStep<64>(RowOf(table, cursor->phase), window, taps, sums);
    }
    Scatter(sums, k, outs, capacities, lanes);
  }
  return k;
}

} // namespace
} // namespace jcard

#endif
