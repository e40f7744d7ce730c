#include "capture/ring_buffer.h"

#include <cstring>
#include <new>

namespace {

// Bytes between two counters; exact while fewer than 2^31 are held.
int32_t Between(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }

// The storage starts on a cache line, whatever the allocator would give: a
// copy into or out of the ring then never splits its first line.
constexpr std::align_val_t kStorageAlignment{64};

uint8_t* AllocateStorage(int32_t size) {
  void* memory = ::operator new[](static_cast<size_t>(size), kStorageAlignment, std::nothrow);
  return static_cast<uint8_t*>(memory);
}

void FreeStorage(uint8_t* storage) {
  if (storage != nullptr) {
    ::operator delete[](storage, kStorageAlignment);
  }
}

} // namespace

CRingBuffer::CRingBuffer() = default;

CRingBuffer::~CRingBuffer() {
  FreeStorage(storage);
  storage = nullptr;
}

bool CRingBuffer::Create(int32_t size) {
  FreeStorage(storage);
  storage = size > 0 ? AllocateStorage(size) : nullptr;
  capacity = storage != nullptr ? size : 0;
  writePos = 0;
  readPos = 0;
  readSeen = 0;
  writtenSeen = 0;
  bytesWritten.store(0, std::memory_order_relaxed);
  bytesRead.store(0, std::memory_order_relaxed);
  return storage != nullptr;
}

int32_t CRingBuffer::UsedCount() const {
  // Read first, so that the difference never exceeds what was written.
  const uint32_t read = bytesRead.load(std::memory_order_acquire);
  return Between(bytesWritten.load(std::memory_order_acquire), read);
}

int32_t CRingBuffer::Write(const void* source, int32_t count) {
  // Producer: the ASIO library's thread. No lock, no wait, no allocation.
  if (count <= 0) return 0;
  const uint32_t written = bytesWritten.load(std::memory_order_relaxed); // ours alone
  int32_t space = capacity - Between(written, readSeen);
  if (space < count) {
    readSeen = bytesRead.load(std::memory_order_acquire);
    space = capacity - Between(written, readSeen);
  }
  const int32_t n = count < space ? count : space;
  if (n <= 0) return 0;

  const auto* bytes = static_cast<const uint8_t*>(source);
  if (writePos + n < capacity) {
    std::memcpy(storage + writePos, bytes, static_cast<size_t>(n));
    writePos += n;
  } else {
    const int32_t first = capacity - writePos;
    std::memcpy(storage + writePos, bytes, static_cast<size_t>(first));
    std::memcpy(storage, bytes + first, static_cast<size_t>(n - first));
    writePos = n - first;
  }

  // Publishes the copied bytes to the consumer.
  bytesWritten.store(written + static_cast<uint32_t>(n), std::memory_order_release);
  return n;
}

int32_t CRingBuffer::Read(void* destination, int32_t count) {
  if (count <= 0) return 0;
  const uint32_t read = bytesRead.load(std::memory_order_relaxed); // ours alone
  int32_t held = Between(writtenSeen, read);
  if (held < count) {
    writtenSeen = bytesWritten.load(std::memory_order_acquire);
    held = Between(writtenSeen, read);
  }
  const int32_t n = count < held ? count : held;
  if (n <= 0) return 0;

  auto* bytes = static_cast<uint8_t*>(destination);
  if (readPos + n <= capacity) {
    std::memcpy(bytes, storage + readPos, static_cast<size_t>(n));
    readPos += n;
  } else {
    const int32_t first = capacity - readPos; // 0 when readPos == capacity
    std::memcpy(bytes, storage + readPos, static_cast<size_t>(first));
    std::memcpy(bytes + first, storage, static_cast<size_t>(n - first));
    readPos = n - first;
  }

  // Hands the emptied places back to the producer once they are read out.
  bytesRead.store(read + static_cast<uint32_t>(n), std::memory_order_release);
  return n;
}
