// What the platform a test runs on can do, where the expected result of a
// test depends on it.
#ifndef TESTS_SUPPORT_TARGET_FACTS_H
#define TESTS_SUPPORT_TARGET_FACTS_H

namespace test_support {

bool ExportsHaveOrdinals();    // DLL exports can be found by ordinal
bool ThreadsCanBeTerminated(); // a thread can be ended from outside

} // namespace test_support

#endif
