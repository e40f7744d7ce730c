// Where the host is: the run (its seed, or the fault case) and the step. Every
// message of a failing run starts with it, so that the run can be replayed.
#ifndef TESTS_STRESS_PROGRESS_H
#define TESTS_STRESS_PROGRESS_H

#include <cstdint>
#include <string>

namespace stress {

// Main thread.
void SetRun(uint64_t seed, const std::string& label);
void SetStep(int64_t step);

// Any thread. With IOM_STRESS_TRACE set, a line for every step and job, to
// follow a replayed run.
void Trace(const std::string& what);

// Any thread.
std::string Where();
// The same text, kept ready for a crash handler (no allocation there).
const char* WhereForCrash();

} // namespace stress

#endif
