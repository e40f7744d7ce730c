// Ends the test program at once, for a host call that is stuck in the module:
// such a thread can be neither joined nor left behind, and an orderly exit
// could wait on it (library unload handlers, locks it holds).
#ifndef TESTS_SUPPORT_PROGRAM_END_H
#define TESTS_SUPPORT_PROGRAM_END_H

namespace test_support {

// Flushes the standard streams, then ends the process with `code`.
[[noreturn]] void EndProgramNow(int code);

} // namespace test_support

#endif
