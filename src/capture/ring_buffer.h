// A fixed-capacity byte ring from exactly one producer thread to exactly one
// consumer thread. It never blocks and never grows: a write stores what fits
// and drops the rest, a read takes what is there.
//
// The producer is the ASIO library's callback thread, which serves every
// channel of the device: it must never wait, so there is no lock. Each side
// publishes one counter, the bytes it has moved so far, with a release store
// after its copy; the other side reads it with an acquire load. A byte
// becomes readable only once it is written in full, and its place writable
// only once it has been read out. The bytes held are the difference of the
// two counters, so usedCount + freeCount == capacity at every moment, and
// between operations writePos == (readPos + usedCount) % capacity.
//
// No read-modify-write is needed: each counter has one writer. Each side
// also keeps the other's counter as last seen and looks again only when that
// does not cover the count asked for, so a side that finds enough touches
// only its own cache lines and its own counter's.
#ifndef CAPTURE_RING_BUFFER_H
#define CAPTURE_RING_BUFFER_H

#include <atomic>
#include <cstddef>
#include <cstdint>

class CRingBuffer {
public:
  CRingBuffer();
  virtual ~CRingBuffer();
  CRingBuffer(const CRingBuffer&) = delete;
  CRingBuffer& operator=(const CRingBuffer&) = delete;

  // Gives the ring `size` bytes and empties it; true when the storage was
  // obtained. A failed Create leaves a ring of capacity 0, which
  // stores and yields nothing. Not while a read or write runs.
  bool Create(int32_t size);

  // Producer thread only. Stores up to `count` bytes; returns how many.
  // Never waits, never allocates.
  int32_t Write(const void* source, int32_t count);

  // Consumer thread only. Moves up to `count` bytes; returns how many.
  int32_t Read(void* destination, int32_t count);

  // For inspection. The counts from any thread; the positions and the
  // storage only while no read or write runs.
  int32_t Capacity() const { return capacity; }
  int32_t UsedCount() const;
  int32_t FreeCount() const { return capacity - UsedCount(); }
  int32_t WritePosition() const { return writePos; }
  int32_t ReadPosition() const { return readPos; } // capacity stands for 0
  const uint8_t* Storage() const { return storage; }

private:
  // Each side's position and each shared counter live on lines of their own,
  // so that a write and a read running together contend only where they must.
  static constexpr size_t kCacheLine = 64;

  // Set only by Create; read by both sides.
  alignas(kCacheLine) uint8_t* storage = nullptr;
  int32_t capacity = 0;

  // The producer's: where the next written byte goes, 0 <= writePos < capacity.
  alignas(kCacheLine) int32_t writePos = 0;
  uint32_t readSeen = 0; // `bytesRead` as the producer saw it last

  // The consumer's: the next byte to read, 0 <= readPos <= capacity.
  alignas(kCacheLine) int32_t readPos = 0;
  uint32_t writtenSeen = 0; // `bytesWritten` as the consumer saw it last

  // Bytes moved since Create, modulo 2^32; each written by one side only.
  alignas(kCacheLine) std::atomic<uint32_t> bytesWritten{0};
  alignas(kCacheLine) std::atomic<uint32_t> bytesRead{0};
};

#endif
