#include "environment.h"

#include <cstdlib>

namespace test_support {

// The C runtime's copy, which getenv reads in every module of the process
// that shares the runtime DLL; an empty value removes the variable.
bool SetEnvironment(const char* name, const char* value) {
  return _putenv_s(name, value != nullptr ? value : "") == 0;
}

} // namespace test_support
