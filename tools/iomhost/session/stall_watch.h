// Tells when a capture has stopped delivering: no new sample for
// kStallTimeout. Main thread only, polled as the run goes.
#ifndef IOMHOST_SESSION_STALL_WATCH_H
#define IOMHOST_SESSION_STALL_WATCH_H

#include <chrono>
#include <cstdint>

#include "session/timings.h"

namespace iomhost {

class StallWatch {
public:
  // `samples`: the capture's count when the watch begins.
  explicit StallWatch(uint64_t samples)
      : last_(samples), lastArrival_(std::chrono::steady_clock::now()) {}

  // True once the count, given at each poll, has not grown for kStallTimeout.
  bool Stalled(uint64_t samples) {
    const auto now = std::chrono::steady_clock::now();
    if (samples != last_) {
      last_ = samples;
      lastArrival_ = now;
    }
    return now - lastArrival_ > kStallTimeout;
  }

private:
  uint64_t last_;
  std::chrono::steady_clock::time_point lastArrival_;
};

} // namespace iomhost

#endif
