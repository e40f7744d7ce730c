// Where the WAV parse reads its bytes: a file, a buffer, anything that can
// copy bytes from an offset.
//
// Threads: a reader is used by one thread at a time.
#ifndef COMMON_WAV_BYTE_READER_H
#define COMMON_WAV_BYTE_READER_H

#include <cstddef>
#include <cstdint>

namespace wav {

class ByteReader {
public:
  virtual ~ByteReader() = default;

  // Bytes in the whole file or buffer.
  virtual uint64_t Size() const = 0;

  // Copies up to `count` bytes from `offset` into `out` and returns how many;
  // fewer only at the end or on a read error. Allocates nothing.
  virtual size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) = 0;
};

} // namespace wav

#endif
