// How long the commands wait on the module and the card, in one place, so
// that a message naming a limit says what the code does.
#ifndef IOMHOST_SESSION_TIMINGS_H
#define IOMHOST_SESSION_TIMINGS_H

#include <chrono>
#include <string>

namespace iomhost {

// How often the main thread looks at a run: progress, signals, stalls.
constexpr auto kPollInterval = std::chrono::milliseconds(100);
// No new sample for this long means the device is not running.
constexpr auto kStallTimeout = std::chrono::seconds(10);
// A play that has not ended this long after its length is stuck.
constexpr double kPlayGraceSeconds = 30;
// After a stop request, how long the module gets to report the play done.
constexpr auto kStopTimeout = std::chrono::seconds(10);

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// "10 s", for messages that name a limit.
inline std::string SecondsText(std::chrono::seconds limit) {
  return std::to_string(limit.count()) + " s";
}
inline std::string SecondsText(double limit) {
  return std::to_string(static_cast<int>(limit)) + " s";
}

} // namespace iomhost

#endif
