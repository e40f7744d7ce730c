// The inner loops of the polyphase resampler, one form per instruction set,
// each in a file of its own built with that set's flags: plain C++ for any
// processor (polyphase_kernels_plain.cpp), SSE2 for any x86-64
// (polyphase_kernels_sse2.cpp), AVX2 with FMA (polyphase_kernels_avx2.cpp).
// The build targets plain x86-64; a table says what each kernel needs of the
// processor, and the fastest this one runs is found at first use.
//
// Threads: any. Real-time safe: no allocation, no lock.
#ifndef BACKENDS_JACK_CARD_DSP_POLYPHASE_KERNELS_H
#define BACKENDS_JACK_CARD_DSP_POLYPHASE_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "dsp/polyphase_table.h"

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
// many it wrote. The cursor's newest frame is at least taps - 1.
using PolyphaseKernel = size_t (*)(const PolyphaseTable& table, const float* history, size_t frames,
                                   PolyphaseCursor* cursor, float* out, size_t capacity);

// The same across lanes that stand at the same point of the same filter
// (channels started together): `history` holds their frames interleaved,
// `width` floats a frame (32 or 64), 32-byte aligned, so that each
// coefficient is loaded once for all of them. Output frame k of lane l goes
// to outs[l][k] while k is below capacities[l]; returns how many output
// frames the input reaches.
using VerticalKernel = size_t (*)(const PolyphaseTable& table, const float* history, size_t frames,
                                  size_t width, PolyphaseCursor* cursor, float* const* outs,
                                  const size_t* capacities, size_t lanes);

// One instruction set's kernels, defined in its own file.
struct KernelFunctions {
  PolyphaseKernel convert;
  VerticalKernel vertical;
};
extern const KernelFunctions kPlainKernels;
#if defined(__x86_64__)
extern const KernelFunctions kSse2Kernels;
extern const KernelFunctions kAvx2Kernels;
#endif

// What a kernel needs of the processor, one bit a feature.
namespace cpu {
constexpr uint32_t kSse2 = 1u << 0;
constexpr uint32_t kAvx2 = 1u << 1;
constexpr uint32_t kFma = 1u << 2;
} // namespace cpu

struct KernelEntry {
  Kernel kernel;
  const char* name;
  uint32_t needs; // cpu:: bits
  const KernelFunctions* functions;
};

// Every kernel, fastest first: the first this processor runs is chosen.
inline constexpr KernelEntry kKernelTable[] = {
#if defined(__x86_64__)
    {Kernel::kAvx2, "AVX2 with FMA", cpu::kAvx2 | cpu::kFma, &kAvx2Kernels},
    {Kernel::kSse2, "SSE2", cpu::kSse2, &kSse2Kernels},
#endif
    {Kernel::kPlain, "plain C++", 0, &kPlainKernels},
};

// The fastest kernel this processor runs.
Kernel FastestKernel();
// Whether this processor runs `kernel`.
bool Runs(Kernel kernel);
// The kernel's functions; `kernel` must run here.
PolyphaseKernel KernelFunction(Kernel kernel);
VerticalKernel VerticalFunction(Kernel kernel);

} // namespace jcard

#endif
