/*
 * Draws event numbers from one atomic counter, starting at 1, so no two calls share a number.
 */
#include "clock_order.h"

#include <atomic>
#include <chrono>

namespace stress {

namespace {
std::atomic<int64_t> sequence{0};
} // namespace

int64_t NextSeq() { return sequence.fetch_add(1) + 1; }

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace stress
