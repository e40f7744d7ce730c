#include "dsp/polyphase_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace jcard {
namespace {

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
    if (written == capacity) continue;
    out[written++] = DotPlain(filter.Row(cursor->phase), history + cursor->newest + 1 - taps, taps);
  }
  return written;
}

// One frame's outputs for `Width` lanes into `sums`; plain C++ that the
// compiler turns into vectors of the build's baseline (SSE2 on x86-64).
template <size_t Width>
void VerticalStepPlain(const float* row, const float* window, size_t taps, float* sums) {
  for (size_t l = 0; l < Width; ++l) sums[l] = 0;
  for (size_t j = 0; j < taps; ++j) {
    const float c = row[j];
    const float* x = window + j * Width;
    for (size_t l = 0; l < Width; ++l) sums[l] += c * x[l];
  }
}

inline void Scatter(const float* sums, size_t k, float* const* outs, const size_t* capacities,
                    size_t lanes) {
  for (size_t l = 0; l < lanes; ++l) {
    if (k < capacities[l]) outs[l][k] = sums[l];
  }
}

size_t VerticalPlain(const PolyphaseFilter& filter, const float* history, size_t frames,
                     size_t width, PolyphaseCursor* cursor, float* const* outs,
                     const size_t* capacities, size_t lanes) {
  const size_t taps = filter.Taps();
  float sums[64];
  size_t k = 0;
  for (; cursor->newest < frames; Advance(filter, cursor), ++k) {
    const float* window = history + (cursor->newest + 1 - taps) * width;
    if (width == 32) {
      VerticalStepPlain<32>(filter.Row(cursor->phase), window, taps, sums);
    } else {
      VerticalStepPlain<64>(filter.Row(cursor->phase), window, taps, sums);
    }
    Scatter(sums, k, outs, capacities, lanes);
  }
  return k;
}

#if defined(__x86_64__)

// Four outputs at a time, so that their sums run side by side rather than
// each waiting on its own additions. A last batch of fewer repeats its first
// output; each output's sum is the same in any batch, so the stream does not
// depend on how its input was cut into calls.
struct Batch {
  const float* rows[4];
  const float* windows[4];
  size_t count;
};

inline void Gather(const PolyphaseFilter& filter, const float* history, size_t frames,
                   PolyphaseCursor* cursor, size_t room, Batch* batch) {
  const size_t back = filter.Taps() - 1;
  batch->count = 0;
  for (; batch->count < 4 && batch->count < room && cursor->newest < frames;
       Advance(filter, cursor)) {
    batch->rows[batch->count] = filter.Row(cursor->phase);
    batch->windows[batch->count] = history + cursor->newest - back;
    ++batch->count;
  }
  for (size_t k = batch->count; k < 4; ++k) {
    batch->rows[k] = batch->rows[0];
    batch->windows[k] = batch->windows[0];
  }
}

inline void Skip(const PolyphaseFilter& filter, size_t frames, PolyphaseCursor* cursor) {
  while (cursor->newest < frames) Advance(filter, cursor);
}

// Rows are aligned; the input windows start anywhere.
inline void Dot4Sse2(const Batch& batch, size_t taps, float* sums) {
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

size_t ConvertSse2(const PolyphaseFilter& filter, const float* history, size_t frames,
                   PolyphaseCursor* cursor, float* out, size_t capacity) {
  size_t written = 0;
  Batch batch;
  float sums[4];
  for (Gather(filter, history, frames, cursor, capacity, &batch); batch.count > 0;
       Gather(filter, history, frames, cursor, capacity - written, &batch)) {
    Dot4Sse2(batch, filter.Taps(), sums);
    for (size_t k = 0; k < batch.count; ++k) out[written++] = sums[k];
  }
  Skip(filter, frames, cursor);
  return written;
}

__attribute__((target("avx2,fma"))) inline void Dot4Avx2(const Batch& batch, size_t taps,
                                                         float* sums) {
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
  const __m256 pairs = _mm256_hadd_ps(_mm256_hadd_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)),
                                      _mm256_hadd_ps(_mm256_add_ps(a4, a5), _mm256_add_ps(a6, a7)));
  _mm_storeu_ps(sums, _mm_add_ps(_mm256_castps256_ps128(pairs), _mm256_extractf128_ps(pairs, 1)));
}

__attribute__((target("avx2,fma"))) size_t ConvertAvx2(const PolyphaseFilter& filter,
                                                       const float* history, size_t frames,
                                                       PolyphaseCursor* cursor, float* out,
                                                       size_t capacity) {
  size_t written = 0;
  Batch batch;
  float sums[4];
  for (Gather(filter, history, frames, cursor, capacity, &batch); batch.count > 0;
       Gather(filter, history, frames, cursor, capacity - written, &batch)) {
    Dot4Avx2(batch, filter.Taps(), sums);
    for (size_t k = 0; k < batch.count; ++k) out[written++] = sums[k];
  }
  Skip(filter, frames, cursor);
  return written;
}

// Each coefficient broadcast once for `Blocks` vectors of eight lanes.
template <size_t Blocks>
__attribute__((target("avx2,fma"))) inline void
VerticalStepAvx2(const float* row, const float* window, size_t taps, float* sums) {
  __m256 acc[Blocks];
  for (size_t b = 0; b < Blocks; ++b) acc[b] = _mm256_setzero_ps();
  for (size_t j = 0; j < taps; ++j) {
    const __m256 c = _mm256_broadcast_ss(row + j);
    const float* x = window + j * Blocks * 8;
    for (size_t b = 0; b < Blocks; ++b)
      acc[b] = _mm256_fmadd_ps(c, _mm256_load_ps(x + 8 * b), acc[b]);
  }
  for (size_t b = 0; b < Blocks; ++b) _mm256_storeu_ps(sums + 8 * b, acc[b]);
}

__attribute__((target("avx2,fma"))) size_t
VerticalAvx2(const PolyphaseFilter& filter, const float* history, size_t frames, size_t width,
             PolyphaseCursor* cursor, float* const* outs, const size_t* capacities, size_t lanes) {
  const size_t taps = filter.Taps();
  float sums[64];
  size_t k = 0;
  for (; cursor->newest < frames; Advance(filter, cursor), ++k) {
    const float* window = history + (cursor->newest + 1 - taps) * width;
    if (width == 32) {
      VerticalStepAvx2<4>(filter.Row(cursor->phase), window, taps, sums);
    } else {
      VerticalStepAvx2<8>(filter.Row(cursor->phase), window, taps, sums);
    }
    Scatter(sums, k, outs, capacities, lanes);
  }
  return k;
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
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  default:
    return false;
#endif
  }
  return false;
}

Kernel FastestKernel() {
  for (Kernel kernel : {Kernel::kAvx2, Kernel::kSse2}) {
    if (Runs(kernel)) return kernel;
  }
  return Kernel::kPlain;
}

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

VerticalKernel VerticalFunction(Kernel kernel) {
  switch (kernel) {
#if defined(__x86_64__)
  case Kernel::kAvx2:
    return &VerticalAvx2;
#endif
  default:
    return &VerticalPlain;
  }
}

} // namespace jcard
