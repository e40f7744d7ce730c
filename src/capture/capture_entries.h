// The two per-stream entries of a capture stream, as the host calls them.
#ifndef CAPTURE_CAPTURE_ENTRIES_H
#define CAPTURE_CAPTURE_ENTRIES_H

#include <iom/iom.h>

namespace capture {

// Fills pfnSetParams and pfnGetInfo of the block and no other slot. Host
// thread (Bind).
void InstallEntries(IOM_STREAM* block);

} // namespace capture

#endif
