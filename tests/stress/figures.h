// What the host did and saw, summed over the runs of this process and
// printed at the end: the figures of a run, and the times that are measured
// but never asserted.
#ifndef TESTS_STRESS_FIGURES_H
#define TESTS_STRESS_FIGURES_H

#include <atomic>
#include <cstdint>
#include <string>

#include "play_timeline.h"

namespace stress {

struct Figures {
  std::atomic<uint64_t> runs{0};
  std::atomic<uint64_t> steps{0};
  std::atomic<uint64_t> streams{0};
  std::atomic<uint64_t> faultsInjected{0};
  std::atomic<uint64_t> deliveries{0};
  std::atomic<uint64_t> bytesChecked{0};
  std::atomic<uint64_t> ringGaps{0};
  std::atomic<uint64_t> workerReports{0};
  std::atomic<uint64_t> callerReports{0};
  std::atomic<uint64_t> plays{0};
  std::atomic<uint64_t> accepted{0};
  std::atomic<uint64_t> merged{0};
  std::atomic<uint64_t> optional{0};
  std::atomic<uint64_t> closes{0};
  std::atomic<uint64_t> callbackCloses{0};
  std::atomic<uint64_t> ownCloses{0};
  std::atomic<uint64_t> startAlls{0};
  std::atomic<uint64_t> stopAlls{0};
  std::atomic<uint64_t> rescans{0};
  std::atomic<int64_t> stopAllNsMax{0};
  std::atomic<int64_t> stopAllNsTotal{0};
  std::atomic<int64_t> latencyNsMax{0};
  std::atomic<int64_t> latencyNsTotal{0};
  std::atomic<uint64_t> latencyCount{0};

  void AddStopAll(int64_t ns);
  void AddTimeline(const TimelineTotals& totals);
  std::string Text() const;
};

Figures& TheFigures();

} // namespace stress

#endif
