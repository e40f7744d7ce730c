// The kernels in SSE2, part of every x86-64 processor.
#include <immintrin.h>

#include "dsp/polyphase_kernel_loops.h"

namespace jcard {
namespace {

struct Sse2 {
  // Rows are aligned; the input windows start anywhere.
  static void Dot4(const Batch& batch, size_t taps, float* sums) {
    const float *r0 = batch.rows[0], *r1 = batch.rows[1], *r2 = batch.rows[2], *r3 = batch.rows[3];
    const float *x0 = batch.windows[0], *x1 = batch.windows[1], *x2 = batch.windows[2],
                *x3 = batch.windows[3];
    __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
    for (size_t n = 0; n < taps; n += 8) {
      a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_load_ps(r0 + n), _mm_loadu_ps(x0 + n)));
      a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_load_ps(r0 + n + 4), _mm_loadu_ps(x0 + n + 4)));
      a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_load_ps(r1 + n), _mm_loadu_ps(x1 + n)));
      a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_load_ps(r1 + n + 4), _mm_loadu_ps(x1 + n + 4)));
      a4 = _mm_add_ps(a4, _mm_mul_ps(_mm_load_ps(r2 + n), _mm_loadu_ps(x2 + n)));
      a5 = _mm_add_ps(a5, _mm_mul_ps(_mm_load_ps(r2 + n + 4), _mm_loadu_ps(x2 + n + 4)));
      a6 = _mm_add_ps(a6, _mm_mul_ps(_mm_load_ps(r3 + n), _mm_loadu_ps(x3 + n)));
      a7 = _mm_add_ps(a7, _mm_mul_ps(_mm_load_ps(r3 + n + 4), _mm_loadu_ps(x3 + n + 4)));
    }
    __m128 s0 = _mm_add_ps(a0, a1), s1 = _mm_add_ps(a2, a3), s2 = _mm_add_ps(a4, a5),
           s3 = _mm_add_ps(a6, a7);
    _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
    _mm_storeu_ps(sums, _mm_add_ps(_mm_add_ps(s0, s1), _mm_add_ps(s2, s3)));
  }

  // Each coefficient broadcast once for Width / 4 vectors of four lanes; the
  // same products and sums, in the same order, as the plain kernel.
  template <size_t Width>
  static void VerticalStep(const float* row, const float* window, size_t taps, float* sums) {
    constexpr size_t kBlocks = Width / 4;
    __m128 acc[kBlocks];
    for (size_t b = 0; b < kBlocks; ++b) acc[b] = _mm_setzero_ps();
    for (size_t j = 0; j < taps; ++j) {
      const __m128 c = _mm_set1_ps(row[j]);
      const float* x = window + j * Width;
      for (size_t b = 0; b < kBlocks; ++b)
        acc[b] = _mm_add_ps(acc[b], _mm_mul_ps(c, _mm_load_ps(x + 4 * b)));
    }
    for (size_t b = 0; b < kBlocks; ++b) _mm_storeu_ps(sums + 4 * b, acc[b]);
  }
};

} // namespace

const KernelFunctions kSse2Kernels{&Convert<Sse2>, &Vertical<Sse2>};

} // namespace jcard
