#include "program_end.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace test_support {

// ExitProcess would run the libraries' detach handlers, which may wait on the
// stuck thread.
void EndProgramNow(int code) {
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  std::abort();
}

} // namespace test_support
