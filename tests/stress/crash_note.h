// On a crash, a sanitizer's report or an abort, prints where the host was
// (seed, case, step) before the process goes, so that the run can be replayed.
#ifndef TESTS_STRESS_CRASH_NOTE_H
#define TESTS_STRESS_CRASH_NOTE_H

namespace stress {

void InstallCrashNote();

} // namespace stress

#endif
