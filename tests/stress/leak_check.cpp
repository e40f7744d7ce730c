/*
 * Records the process's thread and descriptor counts when constructed, then polls until neither
 * exceeds its recorded value or the time limit passes. Counts below the baseline pass too.
 */
#include "leak_check.h"

#include <chrono>
#include <thread>

#include "process_counts.h"

namespace stress {

namespace {
constexpr auto kBound = std::chrono::seconds(10);
} // namespace

ProcessBaseline::ProcessBaseline() : threads_(CountThreads()), descriptors_(CountDescriptors()) {}

bool ProcessBaseline::Back(std::string* problem) const {
  const auto until = std::chrono::steady_clock::now() + kBound;
  for (;;) {
    const int threads = CountThreads();
    const int descriptors = CountDescriptors();
    if (threads <= threads_ && descriptors <= descriptors_) return true;
    // Tested after the counts, so even a late wake-up gets one more comparison before the failure
    // is declared.
    if (std::chrono::steady_clock::now() > until) {
      *problem = "threads " + std::to_string(threads_) + " -> " + std::to_string(threads) +
                 ", descriptors " + std::to_string(descriptors_) + " -> " +
                 std::to_string(descriptors) + " once every block was closed";
      // Stacks can only explain surplus threads, so a surplus of descriptors alone prints none.
      if (threads > threads_) PrintThreadStacks();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

} // namespace stress
