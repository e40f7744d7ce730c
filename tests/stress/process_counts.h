// Threads and descriptors of this process, to see that a run leaves none
// behind. Linux reads /proc/self; Win32 counts threads with a toolhelp
// snapshot and handles with GetProcessHandleCount.
#ifndef TESTS_STRESS_PROCESS_COUNTS_H
#define TESTS_STRESS_PROCESS_COUNTS_H

namespace stress {

int CountThreads();
int CountDescriptors();

} // namespace stress

#endif
