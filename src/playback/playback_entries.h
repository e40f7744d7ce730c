// The eight per-stream entries of a playback stream, as the host calls them.
#ifndef PLAYBACK_PLAYBACK_ENTRIES_H
#define PLAYBACK_PLAYBACK_ENTRIES_H

#include <iom/iom.h>

namespace playback {

// Fills the eight playback slots of the block. Host thread (Bind).
void InstallEntries(IOM_STREAM* block);

} // namespace playback

#endif
