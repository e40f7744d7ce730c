// How every exported function of our libraries keeps exceptions inside: its
// body runs in AtBoundary, and whatever it throws (a failed allocation, a
// lock the system refuses) becomes the function's failure value. Nothing may
// unwind into a C caller, and on Win32 each DLL has a runtime of its own.
//
// Threads: any thread. Real-time callers: no lock and no allocation here;
// RunCall asks the harness, which locks only while some failure is set.
#ifndef BACKENDS_HARNESS_BOUNDARY_H
#define BACKENDS_HARNESS_BOUNDARY_H

#include <new>

#include "harness.h"

namespace harness {

template <typename Result, typename Body> Result AtBoundary(Result failed, Body&& body) noexcept {
  try {
    return static_cast<Result>(body());
  } catch (...) {
    return failed;
  }
}

template <typename Body> void AtBoundary(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// One contract call: `failed` when a failure is scripted for `name`,
// else the body's result, or `failed` when it throws.
template <typename Result, typename Body>
Result RunCall(const char* name, Result failed, Body&& body) noexcept {
  if (harness_fault_take(name) != 0) return failed;
  return AtBoundary(failed, body);
}

// Placed just before an allocation that a test may make fail (see
// HARNESS_FAULT_ALLOCATION). Not for real-time paths: those never allocate.
inline void AllocationPoint() {
  if (harness_fault_take(HARNESS_FAULT_ALLOCATION) != 0) throw std::bad_alloc();
}

} // namespace harness

#endif
