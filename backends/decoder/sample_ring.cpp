/*
 * Moves samples between two threads through a power-of-two buffer. The two counts run freely and
 * are masked only to find a position, so full and empty stay distinct. A side loads its own count
 * relaxed, since it alone advances it, and the other's with acquire.
 */
#include "sample_ring.h"

#include <algorithm>
#include <cstring>

namespace decoder_library {
namespace {

size_t PowerOfTwoAtLeast(size_t minimum) {
  // 1000 gives 1024, and 0 gives 1.
  size_t capacity = 1;
  while (capacity < minimum && capacity < (size_t{1} << 30)) capacity <<= 1;
  return capacity;
}

} // namespace

SampleRing::SampleRing(size_t minimum)
    : storage_(PowerOfTwoAtLeast(minimum)), mask_(storage_.size() - 1) {}

size_t SampleRing::Held() const {
  // The consumer's count first: it never passes the producer's, so the
  // difference cannot go below 0; it may briefly exceed the capacity.
  const uint32_t read = read_.load(std::memory_order_acquire);
  const uint32_t written = written_.load(std::memory_order_acquire);
  return std::min<size_t>(written - read, Capacity());
}

size_t SampleRing::Room() const {
  const uint32_t read = read_.load(std::memory_order_acquire);
  // Unsigned subtraction survives a wrapped count: written 5 and read 4294967290 give 11 held. A
  // stale read count only understates the room.
  return Capacity() - (written_.load(std::memory_order_relaxed) - read);
}

size_t SampleRing::Write(const int16_t* samples, size_t count) {
  const uint32_t written = written_.load(std::memory_order_relaxed);
  count = std::min(count, Room());
  if (count == 0) return 0; // `samples` may be null then
  const size_t at = written & mask_;
  // The copy splits at the buffer's end: with capacity 8, position 6 and 5 samples, 2 go to the
  // end and 3 to the start.
  const size_t first = std::min(count, Capacity() - at);
  std::memcpy(storage_.data() + at, samples, first * sizeof(int16_t));
  std::memcpy(storage_.data(), samples + first, (count - first) * sizeof(int16_t));
  written_.store(written + static_cast<uint32_t>(count), std::memory_order_release);
  return count;
}

size_t SampleRing::Readable() const {
  return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed);
}

size_t SampleRing::Read(void* bytes, size_t count) {
  const uint32_t read = read_.load(std::memory_order_relaxed);
  count = std::min(count, Readable());
  if (count == 0) return 0; // `bytes` may be null then
  const size_t at = read & mask_;
  const size_t first = std::min(count, Capacity() - at);
  unsigned char* out = static_cast<unsigned char*>(bytes);
  std::memcpy(out, storage_.data() + at, first * sizeof(int16_t));
  std::memcpy(out + first * sizeof(int16_t), storage_.data(), (count - first) * sizeof(int16_t));
  // Released only after both copies, as the producer may overwrite these samples from here on.
  read_.store(read + static_cast<uint32_t>(count), std::memory_order_release);
  return count;
}

void SampleRing::Clear() {
  written_.store(0, std::memory_order_relaxed);
  read_.store(0, std::memory_order_relaxed);
}

} // namespace decoder_library
