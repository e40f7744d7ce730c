// The body of a fmt chunk read into a Format. Private to the WAV library.
#ifndef COMMON_WAV_FORMAT_CHUNK_H
#define COMMON_WAV_FORMAT_CHUNK_H

#include <cstdint>

#include "wav/wav.h"

namespace wav {

// Bytes of a fmt chunk that the parse looks at: the extensible form's.
constexpr uint32_t kFormatChunkBytes = 40;

// `body` holds the first min(size, kFormatChunkBytes) bytes of a fmt chunk
// of `size` bytes. kOk or kBadFormat.
Status ParseFormatChunk(const uint8_t* body, uint32_t size, Format* format);

} // namespace wav

#endif
