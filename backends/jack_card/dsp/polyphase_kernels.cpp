#include "dsp/polyphase_kernels.h"

#include <iterator>

namespace jcard {
namespace {

// Asked once: the answer does not change while the process runs.
uint32_t ProcessorFeatures() {
  static const uint32_t features = [] {
    uint32_t found = 0;
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2")) found |= cpu::kSse2;
    if (__builtin_cpu_supports("avx2")) found |= cpu::kAvx2;
    if (__builtin_cpu_supports("fma")) found |= cpu::kFma;
#endif
    return found;
  }();
  return features;
}

// The plain kernels, the table's last, stand in for one it does not have.
const KernelEntry& Entry(Kernel kernel) {
  for (const KernelEntry& entry : kKernelTable) {
    if (entry.kernel == kernel) return entry;
  }
  return kKernelTable[std::size(kKernelTable) - 1];
}

} // namespace

bool Runs(Kernel kernel) {
  for (const KernelEntry& entry : kKernelTable) {
    if (entry.kernel == kernel) return (entry.needs & ~ProcessorFeatures()) == 0;
  }
  return false;
}

Kernel FastestKernel() {
  static const Kernel fastest = [] {
    for (const KernelEntry& entry : kKernelTable) {
      if (Runs(entry.kernel)) return entry.kernel;
    }
    return Kernel::kPlain;
  }();
  return fastest;
}

PolyphaseKernel KernelFunction(Kernel kernel) { return Entry(kernel).functions->convert; }

VerticalKernel VerticalFunction(Kernel kernel) { return Entry(kernel).functions->vertical; }

} // namespace jcard
