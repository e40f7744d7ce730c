#include "open_descriptors.h"

namespace test_support {

// Handles of files, events and threads share one count there: none is told
// apart from the others.
int OpenDescriptorCount() { return -1; }

} // namespace test_support
