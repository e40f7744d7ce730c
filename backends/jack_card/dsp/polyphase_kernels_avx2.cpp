// The kernels in AVX2 with FMA, built with -mavx2 -mfma and run only where
// the processor has both. Everything here has internal linkage, so that no
// function compiled with these flags is shared with the rest of the card.
#include <immintrin.h>

#include "dsp/polyphase_kernel_loops.h"

namespace jcard {
namespace {

struct Avx2 {
  // Rows are aligned; the input windows start anywhere.
  static void Dot4(const Batch& batch, size_t taps, float* sums) {
    const float *r0 = batch.rows[0], *r1 = batch.rows[1], *r2 = batch.rows[2], *r3 = batch.rows[3];
    const float *x0 = batch.windows[0], *x1 = batch.windows[1], *x2 = batch.windows[2],
                *x3 = batch.windows[3];
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
    size_t n = 0;
    for (; n + 16 <= taps; n += 16) {
      a0 = _mm256_fmadd_ps(_mm256_load_ps(r0 + n), _mm256_loadu_ps(x0 + n), a0);
      a1 = _mm256_fmadd_ps(_mm256_load_ps(r0 + n + 8), _mm256_loadu_ps(x0 + n + 8), a1);
      a2 = _mm256_fmadd_ps(_mm256_load_ps(r1 + n), _mm256_loadu_ps(x1 + n), a2);
      a3 = _mm256_fmadd_ps(_mm256_load_ps(r1 + n + 8), _mm256_loadu_ps(x1 + n + 8), a3);
      a4 = _mm256_fmadd_ps(_mm256_load_ps(r2 + n), _mm256_loadu_ps(x2 + n), a4);
      a5 = _mm256_fmadd_ps(_mm256_load_ps(r2 + n + 8), _mm256_loadu_ps(x2 + n + 8), a5);
      a6 = _mm256_fmadd_ps(_mm256_load_ps(r3 + n), _mm256_loadu_ps(x3 + n), a6);
      a7 = _mm256_fmadd_ps(_mm256_load_ps(r3 + n + 8), _mm256_loadu_ps(x3 + n + 8), a7);
    }
    if (n < taps) {
      a0 = _mm256_fmadd_ps(_mm256_load_ps(r0 + n), _mm256_loadu_ps(x0 + n), a0);
      a2 = _mm256_fmadd_ps(_mm256_load_ps(r1 + n), _mm256_loadu_ps(x1 + n), a2);
      a4 = _mm256_fmadd_ps(_mm256_load_ps(r2 + n), _mm256_loadu_ps(x2 + n), a4);
      a6 = _mm256_fmadd_ps(_mm256_load_ps(r3 + n), _mm256_loadu_ps(x3 + n), a6);
    }
    const __m256 pairs =
        _mm256_hadd_ps(_mm256_hadd_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)),
                       _mm256_hadd_ps(_mm256_add_ps(a4, a5), _mm256_add_ps(a6, a7)));
    _mm_storeu_ps(sums, _mm_add_ps(_mm256_castps256_ps128(pairs), _mm256_extractf128_ps(pairs, 1)));
  }

  // Each coefficient broadcast once for Width / 8 vectors of eight lanes.
  template <size_t Width>
  static void VerticalStep(const float* row, const float* window, size_t taps, float* sums) {
    constexpr size_t kBlocks = Width / 8;
    __m256 acc[kBlocks];
    for (size_t b = 0; b < kBlocks; ++b) acc[b] = _mm256_setzero_ps();
    for (size_t j = 0; j < taps; ++j) {
      const __m256 c = _mm256_broadcast_ss(row + j);
      const float* x = window + j * Width;
      for (size_t b = 0; b < kBlocks; ++b)
        acc[b] = _mm256_fmadd_ps(c, _mm256_load_ps(x + 8 * b), acc[b]);
    }
    for (size_t b = 0; b < kBlocks; ++b) _mm256_storeu_ps(sums + 8 * b, acc[b]);
  }
};

} // namespace

const KernelFunctions kAvx2Kernels{&Convert<Avx2>, &Vertical<Avx2>};

} // namespace jcard
