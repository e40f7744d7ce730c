/*
 * Answers yes to both: GetProcAddress takes ordinals, TerminateThread ends threads.
 */
#include "target_facts.h"

namespace test_support {

bool ExportsHaveOrdinals() { return true; }
bool ThreadsCanBeTerminated() { return true; }

} // namespace test_support
