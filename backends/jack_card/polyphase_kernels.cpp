/*
 * Computes resampler output as dot products of filter rows with a sliding window of input, in
 * plain, SSE2 and AVX2 forms. The Convert functions share one loop and differ in their dot
 * product; the cursor carries the position from one call to the next. Callers pick a kernel with
 * FastestKernel or check it with Runs, then get its function from KernelFunction.
 */
#include "polyphase_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace jcard {
namespace {

// Moves on by one output frame. With 160 phases and a step of 0 frames and 147 phases, phase 0
// goes to 147 on the same frame, then 294 wraps to 134 one frame later. One subtraction is enough
// while phase and step are both below the phase count.
inline void Advance(const PolyphaseFilter& filter, PolyphaseCursor* cursor) {
  cursor->newest += filter.StepFrames();
  cursor->phase += filter.StepPhases();
  if (cursor->phase >= filter.Phases()) {
    cursor->phase -= filter.Phases();
    ++cursor->newest;
  }
}

// Four partial sums, so that the additions do not wait on each other.
float DotPlain(const float* row, const float* x, size_t taps) {
  float sums[4] = {0, 0, 0, 0};
  // Takes four taps a round, so `taps` has to be a multiple of 4; the SIMD versions need a
  // multiple of 8.
  for (size_t n = 0; n < taps; n += 4) {
    for (size_t k = 0; k < 4; ++k) sums[k] += row[n + k] * x[n + k];
  }
  return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

size_t ConvertPlain(const PolyphaseFilter& filter, const float* history, size_t frames,
                    PolyphaseCursor* cursor, float* out, size_t capacity) {
  const size_t taps = filter.Taps();
  size_t written = 0;
  for (; cursor->newest < frames; Advance(filter, cursor)) {
    // With `out` full the cursor still runs to the end of the input, so the outputs that do not
    // fit are dropped and the stream keeps its place.
    if (written == capacity) continue;
    // The window ends at `newest`, which must be at least taps - 1: with 64 taps and newest 63 it
    // starts at history[0].
    out[written++] = DotPlain(filter.Row(cursor->phase), history + cursor->newest + 1 - taps, taps);
  }
  return written;
}

#if defined(__x86_64__)

// Rows are aligned; the input window starts anywhere.
inline float DotSse2(const float* row, const float* x, size_t taps) {
  __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
  size_t n = 0;
  for (; n + 16 <= taps; n += 16) {
    a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_load_ps(row + n), _mm_loadu_ps(x + n)));
    a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_load_ps(row + n + 4), _mm_loadu_ps(x + n + 4)));
    a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_load_ps(row + n + 8), _mm_loadu_ps(x + n + 8)));
    a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_load_ps(row + n + 12), _mm_loadu_ps(x + n + 12)));
  }
  // Takes the taps left over from the rounds of 16: 40 taps make two rounds above and one here.
  for (; n < taps; n += 8) {
    a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_load_ps(row + n), _mm_loadu_ps(x + n)));
    a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_load_ps(row + n + 4), _mm_loadu_ps(x + n + 4)));
  }
  __m128 sum = _mm_add_ps(_mm_add_ps(a0, a1), _mm_add_ps(a2, a3));
  // Folds the upper two lanes onto the lower two, then lane 1 onto lane 0, which holds the total.
  sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
  sum = _mm_add_ss(sum, _mm_shuffle_ps(sum, sum, 1));
  return _mm_cvtss_f32(sum);
}

size_t ConvertSse2(const PolyphaseFilter& filter, const float* history, size_t frames,
                   PolyphaseCursor* cursor, float* out, size_t capacity) {
  const size_t taps = filter.Taps();
  size_t written = 0;
  for (; cursor->newest < frames; Advance(filter, cursor)) {
    if (written == capacity) continue;
    out[written++] = DotSse2(filter.Row(cursor->phase), history + cursor->newest + 1 - taps, taps);
  }
  return written;
}

// The attribute allows these instructions here without raising the whole build's baseline, so a
// processor lacking them must never get this far; Runs tells.
__attribute__((target("avx2,fma"))) inline float DotAvx2(const float* row, const float* x,
                                                         size_t taps) {
  __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(),
         a3 = _mm256_setzero_ps();
  size_t n = 0;
  for (; n + 32 <= taps; n += 32) {
    // The aligned load faults unless the row starts on a 32-byte boundary. Fused multiply-add
    // rounds once, so the last bits may differ from the other kernels.
    a0 = _mm256_fmadd_ps(_mm256_load_ps(row + n), _mm256_loadu_ps(x + n), a0);
    a1 = _mm256_fmadd_ps(_mm256_load_ps(row + n + 8), _mm256_loadu_ps(x + n + 8), a1);
    a2 = _mm256_fmadd_ps(_mm256_load_ps(row + n + 16), _mm256_loadu_ps(x + n + 16), a2);
    a3 = _mm256_fmadd_ps(_mm256_load_ps(row + n + 24), _mm256_loadu_ps(x + n + 24), a3);
  }
  for (; n < taps; n += 8)
    a0 = _mm256_fmadd_ps(_mm256_load_ps(row + n), _mm256_loadu_ps(x + n), a0);
  const __m256 both = _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3));
  __m128 sum = _mm_add_ps(_mm256_castps256_ps128(both), _mm256_extractf128_ps(both, 1));
  sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
  sum = _mm_add_ss(sum, _mm_shuffle_ps(sum, sum, 1));
  return _mm_cvtss_f32(sum);
}

__attribute__((target("avx2,fma"))) size_t ConvertAvx2(const PolyphaseFilter& filter,
                                                       const float* history, size_t frames,
                                                       PolyphaseCursor* cursor, float* out,
                                                       size_t capacity) {
  const size_t taps = filter.Taps();
  size_t written = 0;
  for (; cursor->newest < frames; Advance(filter, cursor)) {
    if (written == capacity) continue;
    out[written++] = DotAvx2(filter.Row(cursor->phase), history + cursor->newest + 1 - taps, taps);
  }
  return written;
}

#endif

} // namespace

bool Runs(Kernel kernel) {
  switch (kernel) {
  case Kernel::kPlain:
    return true;
#if defined(__x86_64__)
  case Kernel::kSse2:
    return true; // part of x86-64
  case Kernel::kAvx2:
    // Both are asked for because the AVX2 kernel is compiled for both, and one does not imply the
    // other.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  default:
    return false;
#endif
  }
  return false;
}

Kernel FastestKernel() {
  // Ordered from widest to narrowest, as the first that runs is taken.
  for (Kernel kernel : {Kernel::kAvx2, Kernel::kSse2}) {
    if (Runs(kernel)) return kernel;
  }
  return Kernel::kPlain;
}

// Does not ask whether the processor can run the kernel. A kernel not built for this platform gets
// the plain one.
PolyphaseKernel KernelFunction(Kernel kernel) {
  switch (kernel) {
#if defined(__x86_64__)
  case Kernel::kSse2:
    return &ConvertSse2;
  case Kernel::kAvx2:
    return &ConvertAvx2;
#endif
  default:
    return &ConvertPlain;
  }
}

} // namespace jcard
