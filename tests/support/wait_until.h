// Waiting on a state that another thread or process changes: a test waits
// until the state holds, never for a guessed time, and bounds the wait only
// so that a fault ends the test rather than hanging it.
#ifndef TESTS_SUPPORT_WAIT_UNTIL_H
#define TESTS_SUPPORT_WAIT_UNTIL_H

#include <chrono>
#include <thread>

namespace test_support {

// Polls `holds` until it is true or `bound` has passed; whether it held, as
// last polled. The sleep only paces the polling.
template <typename Condition>
bool WaitUntil(Condition holds, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return holds();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

} // namespace test_support

#endif
