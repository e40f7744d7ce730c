/*
 * Copies from the caller's buffer, cutting the count to what remains: offset 6 of 10 bytes yields
 * at most 4.
 */
#include "wav/memory_reader.h"

#include <cstring>

namespace wav {

size_t MemoryReader::ReadAt(uint64_t offset, uint8_t* out, size_t count) {
  if (offset >= size_) return 0;
  const size_t available = size_ - static_cast<size_t>(offset);
  const size_t n = count < available ? count : available;
  if (n > 0) std::memcpy(out, bytes_ + offset, n);
  return n;
}

} // namespace wav
