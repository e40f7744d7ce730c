// One randomized run of the host: a seed chooses the card, the blocks and
// every step, from the main thread and for the two host threads. After every
// step the faults found so far are looked at; at the end every block is
// closed, and threads and descriptors must be back to their count.
#ifndef TESTS_STRESS_STRESS_RUN_H
#define TESTS_STRESS_STRESS_RUN_H

#include <cstdint>
#include <string>

namespace stress {

struct RunResult {
  bool passed = false;
  std::string failure; // the first fault, with its seed and step
};

// Main thread. `steps` steps of the run that `seed` describes.
RunResult RunSeed(uint64_t seed, int64_t steps);

} // namespace stress

#endif
