// What the kernel counts for the test process: open files and threads. Read
// from the kernel, so that a test may watch a thread appear without
// synchronising with its creator.
#ifndef TESTS_SUPPORT_KERNEL_COUNTS_H
#define TESTS_SUPPORT_KERNEL_COUNTS_H

namespace test_support {

// Open file descriptors of this process, or -1 where they are not counted.
int OpenDescriptorCount();

// Threads of this process, or -1 where they cannot be counted.
int ThreadCount();

} // namespace test_support

#endif
