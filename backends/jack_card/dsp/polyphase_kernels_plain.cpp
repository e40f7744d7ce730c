// The kernels in plain C++, for any processor; the compiler may turn them
// into vectors of the build's baseline (SSE2 on x86-64).
#include "dsp/polyphase_kernel_loops.h"

namespace jcard {
namespace {

struct Plain {
  // Four partial sums, so that the additions do not wait on each other.
  static float Dot(const float* row, const float* x, size_t taps) {
    float sums[4] = {0, 0, 0, 0};
    for (size_t n = 0; n < taps; n += 4) {
      for (size_t k = 0; k < 4; ++k) sums[k] += row[n + k] * x[n + k];
    }
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
  }

  static void Dot4(const Batch& batch, size_t taps, float* sums) {
    for (size_t k = 0; k < batch.count; ++k) sums[k] = Dot(batch.rows[k], batch.windows[k], taps);
  }

  template <size_t Width>
  static void VerticalStep(const float* row, const float* window, size_t taps, float* sums) {
    for (size_t l = 0; l < Width; ++l) sums[l] = 0;
    for (size_t j = 0; j < taps; ++j) {
      const float c = row[j];
      const float* x = window + j * Width;
      for (size_t l = 0; l < Width; ++l) sums[l] += c * x[l];
    }
  }
};

} // namespace

const KernelFunctions kPlainKernels{&Convert<Plain>, &Vertical<Plain>};

} // namespace jcard
