// One order of events across every thread of the host, and the time.
#ifndef TESTS_STRESS_CLOCK_ORDER_H
#define TESTS_STRESS_CLOCK_ORDER_H

#include <cstdint>

namespace stress {

// Larger than every number taken before it, on any thread. Events of the
// host and of its callbacks are ordered by these numbers.
int64_t NextSeq();

// Steady time in nanoseconds, for what is measured and printed.
int64_t NowNs();

} // namespace stress

#endif
