// How many files the test process holds open, where the platform can tell.
#ifndef TESTS_SUPPORT_OPEN_DESCRIPTORS_H
#define TESTS_SUPPORT_OPEN_DESCRIPTORS_H

namespace test_support {

// Open file descriptors of this process, or -1 where they are not counted.
int OpenDescriptorCount();

} // namespace test_support

#endif
