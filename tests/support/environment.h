// Sets an environment variable of this process, as the libraries it loads
// read it with getenv.
#ifndef TESTS_SUPPORT_ENVIRONMENT_H
#define TESTS_SUPPORT_ENVIRONMENT_H

namespace test_support {

// Null `value` removes the variable. Returns false when the system refuses.
bool SetEnvironment(const char* name, const char* value);

} // namespace test_support

#endif
