// Hang detection. Every call into the module that may wait is marked; a call
// still marked after the limit ends the program with where the host was and
// what has not returned. Bounds are generous: a hang is a call that never
// returns, not a slow one.
#ifndef TESTS_STRESS_WATCHDOG_H
#define TESTS_STRESS_WATCHDOG_H

#include <atomic>
#include <cstdint>
#include <thread>

namespace stress {

// Marks one call for as long as it lives. Any thread.
class CallMark {
public:
  explicit CallMark(const char* what);
  ~CallMark();
  CallMark(const CallMark&) = delete;
  CallMark& operator=(const CallMark&) = delete;

private:
  int slot_;
};

// Watches the marks from a thread of its own while it lives.
class Watchdog {
public:
  explicit Watchdog(int64_t limitMs);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

private:
  void Watch();

  const int64_t limitMs_;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

} // namespace stress

#endif
