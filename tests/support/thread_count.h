// How many threads the test process has. Read from the kernel, so that a
// test may watch a thread appear without synchronising with its creator.
#ifndef TESTS_SUPPORT_THREAD_COUNT_H
#define TESTS_SUPPORT_THREAD_COUNT_H

namespace test_support {

// Threads of this process, or -1 where they cannot be counted.
int ThreadCount();

} // namespace test_support

#endif
