// What the host found wrong. Any thread may add one; the first ones are
// printed at once with where the host was, the run fails at the end of its
// step.
#ifndef TESTS_STRESS_VIOLATIONS_H
#define TESTS_STRESS_VIOLATIONS_H

#include <cstddef>
#include <string>

namespace stress {

void Violation(const std::string& what);
size_t ViolationCount();
std::string FirstViolation();
void ClearViolations();

} // namespace stress

#endif
