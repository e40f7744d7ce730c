/*
 * Flushes all output streams first, because _exit does not; exit handlers are skipped.
 */
#include "program_end.h"

#include <unistd.h>

#include <cstdio>

namespace test_support {

void EndProgramNow(int code) {
  std::fflush(nullptr);
  _exit(code);
}

} // namespace test_support
