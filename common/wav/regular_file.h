// The one way our WAV code opens a file: only a regular file, and without
// waiting, since a FIFO with no writer holds a plain open for ever (and a
// device or a pipe cannot be read back from a position anyway).
#ifndef COMMON_WAV_REGULAR_FILE_H
#define COMMON_WAV_REGULAR_FILE_H

#include <cstdio>
#include <string>

namespace wav {

// `path` opened for reading in binary mode, or null. `*notRegular` is set
// when the path names something other than a regular file (a FIFO, a
// device, a folder), which is closed again unread.
std::FILE* OpenRegularFile(const std::string& path, bool* notRegular);

} // namespace wav

#endif
