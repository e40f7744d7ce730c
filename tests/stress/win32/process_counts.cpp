/*
 * Descriptors are counted here as process handles of every kind, with -1 when the system gives no
 * count.
 */
#include "process_counts.h"

#include "kernel_counts.h"

#include <windows.h>

namespace stress {

int CountThreads() { return test_support::ThreadCount(); }

int CountDescriptors() {
  DWORD handles = 0;
  if (!GetProcessHandleCount(GetCurrentProcess(), &handles)) return -1;
  return static_cast<int>(handles);
}

void PrintThreadStacks() {}

} // namespace stress
