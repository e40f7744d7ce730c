/*
 * Answers no to both questions, for the POSIX builds.
 */
#include "target_facts.h"

namespace test_support {

bool ExportsHaveOrdinals() { return false; }
bool ThreadsCanBeTerminated() { return false; }

} // namespace test_support
