/*
 * Setting replaces an existing value; removing an unset variable also succeeds.
 */
#include "environment.h"

#include <cstdlib>

namespace test_support {

bool SetEnvironment(const char* name, const char* value) {
  return (value != nullptr ? setenv(name, value, 1) : unsetenv(name)) == 0;
}

} // namespace test_support
