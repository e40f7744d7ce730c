/*
 * Picks two CPU numbers, from the environment or from the process's affinity mask, and holds the
 * calling thread on one of them until the guard object is destroyed.
 */
#include "cpu_pinning.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

CpuPair ChooseCpus() {
  if (const char* named = std::getenv("BENCH_CPUS")) {
    CpuPair pair{};
    // Both numbers must parse and differ: "2,3" is taken, while "2" or "2,2" falls through to the
    // default.
    if (std::sscanf(named, "%d,%d", &pair.producer, &pair.consumer) == 2 &&
        pair.producer != pair.consumer) {
      return pair;
    }
    std::fprintf(stderr, "BENCH_CPUS=\"%s\" is not two different CPUs; using the default\n", named);
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    }
  }
  if (cpus.size() < 2) return CpuPair{0, 0};
  return CpuPair{cpus[cpus.size() - 2], cpus[cpus.size() - 1]};
}

ScopedPin::ScopedPin(int cpu) {
  restore_ = pthread_getaffinity_np(pthread_self(), sizeof previous_, &previous_) == 0;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  pinned_ = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
}

ScopedPin::~ScopedPin() {
  // This acts on the calling thread, so the object must be destroyed on the thread that made it.
  if (restore_) pthread_setaffinity_np(pthread_self(), sizeof previous_, &previous_);
}

} // namespace bench
