// Bytes already in memory, read in place; the caller keeps them alive.
#ifndef COMMON_WAV_MEMORY_READER_H
#define COMMON_WAV_MEMORY_READER_H

#include "wav/byte_reader.h"

namespace wav {

class MemoryReader final : public ByteReader {
public:
  MemoryReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) override;

private:
  const uint8_t* const bytes_;
  const size_t size_;
};

} // namespace wav

#endif
