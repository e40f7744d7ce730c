// A 16-bit mono WAV streamed to standard output (`record -`): a reader on
// the far side of a pipe cannot be sent a corrected header, so both size
// fields say "unknown" (0xFFFFFFFF) and readers take the data to its end.
#ifndef IOMHOST_WAV_STREAM_H
#define IOMHOST_WAV_STREAM_H

#include <cstddef>
#include <cstdint>

#include "standard_streams.h"

namespace iomhost {

// One thread at a time.
class WavStream {
public:
  StreamResult WriteHeader(int rate);
  StreamResult Write(const int16_t* samples, size_t count);
};

} // namespace iomhost

#endif
