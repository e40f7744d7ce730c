// The inner loop of the polyphase resampler, in one form per instruction
// set: AVX2 with FMA where the processor has it, SSE2 on any x86-64, plain
// C++ elsewhere. The build targets plain x86-64, so the AVX2 form is compiled
// for its own function only and chosen at run time.
//
// Threads: any. Real-time safe: no allocation, no lock.
#ifndef BACKENDS_JACK_CARD_DSP_POLYPHASE_KERNELS_H
#define BACKENDS_JACK_CARD_DSP_POLYPHASE_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "dsp/polyphase_filter.h"

namespace jcard {

enum class Kernel { kPlain, kSse2, kAvx2 };

// Where the next output frame lies: the index of its newest input frame in
// the history and its phase.
struct PolyphaseCursor {
  size_t newest;
  uint32_t phase;
};

// Writes the output frames whose input is in `history[0, frames)`, as far as
// `capacity` allows (the rest are skipped, the cursor moves on); returns how
// many it wrote. The cursor's newest frame is at least Taps() - 1.
using PolyphaseKernel = size_t (*)(const PolyphaseFilter& filter, const float* history,
                                   size_t frames, PolyphaseCursor* cursor, float* out,
                                   size_t capacity);

// The same across lanes that stand at the same point of the same filter
// (channels started together): `history` holds their frames interleaved,
// `width` floats a frame (32 or 64), so that each coefficient is loaded once
// for all of them. Output frame k of lane l goes to outs[l][k] while k is
// below capacities[l]; returns how many output frames the input reaches.
using VerticalKernel = size_t (*)(const PolyphaseFilter& filter, const float* history,
                                  size_t frames, size_t width, PolyphaseCursor* cursor,
                                  float* const* outs, const size_t* capacities, size_t lanes);

// The fastest kernel this processor runs.
Kernel FastestKernel();
// Whether this processor runs `kernel`.
bool Runs(Kernel kernel);
// The kernel's function; `kernel` must run here.
PolyphaseKernel KernelFunction(Kernel kernel);
VerticalKernel VerticalFunction(Kernel kernel);

} // namespace jcard

#endif
