// Pinning benchmark threads to CPUs, so that a producer and a consumer run on
// two cores of their own for the whole measurement and the scheduler's
// migrations do not show up as ring costs.
//
// BENCH_CPUS="a,b" names the two CPUs; by default they are the last two that
// the process may run on. Threads: any.
#ifndef BENCH_CPU_PINNING_H
#define BENCH_CPU_PINNING_H

#include <sched.h>

namespace bench {

struct CpuPair {
  int producer;
  int consumer;
};

CpuPair ChooseCpus();

// Pins the calling thread to `cpu` for the object's life, then gives it back
// the CPUs it had. `pinned()` is false when the system refused.
class ScopedPin {
public:
  explicit ScopedPin(int cpu);
  ~ScopedPin();
  ScopedPin(const ScopedPin&) = delete;
  ScopedPin& operator=(const ScopedPin&) = delete;
  bool pinned() const { return pinned_; }

private:
  cpu_set_t previous_;
  bool restore_ = false;
  bool pinned_ = false;
};

} // namespace bench

#endif
