/*
 * Gathers faults from any thread behind one mutex: the first 20 are printed, while the count goes
 * on and the first line is kept until cleared.
 */
#include "violations.h"

#include <cstdio>
#include <mutex>

#include "progress.h"

namespace stress {

namespace {

constexpr size_t kPrinted = 20;

std::mutex mutex;
size_t count = 0;
std::string first;

} // namespace

void Violation(const std::string& what) {
  // Built before the lock is taken, so Where() runs outside it.
  const std::string line = "stress: " + Where() + ": " + what;
  std::lock_guard<std::mutex> hold(mutex);
  if (count == 0) first = line;
  if (count < kPrinted) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
  ++count;
}

size_t ViolationCount() {
  std::lock_guard<std::mutex> hold(mutex);
  return count;
}

std::string FirstViolation() {
  std::lock_guard<std::mutex> hold(mutex);
  return first;
}

void ClearViolations() {
  std::lock_guard<std::mutex> hold(mutex);
  count = 0;
  first.clear();
}

} // namespace stress
