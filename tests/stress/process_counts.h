// Threads and descriptors of this process, to see that a run leaves none
// behind. Threads are the test support's count (kernel_counts.h), and so
// are descriptors on POSIX; Win32 counts handles with GetProcessHandleCount.
#ifndef TESTS_STRESS_PROCESS_COUNTS_H
#define TESTS_STRESS_PROCESS_COUNTS_H

namespace stress {

int CountThreads();
int CountDescriptors();

// Every thread's stack on standard error, to show what a thread left behind
// waits for. Linux attaches gdb where it is installed; Win32 prints nothing.
void PrintThreadStacks();

} // namespace stress

#endif
