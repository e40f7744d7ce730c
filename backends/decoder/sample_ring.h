// A fixed ring of 16-bit samples from one producer to one consumer. Each side
// may change threads between calls, as long as its users order their calls
// (with a lock of their own): the stream's decoders share the producer side,
// its callers the consumer side. No lock inside: each side publishes the
// count of samples it has moved with a release store after its copy and reads
// the other's with an acquire load, so a sample is readable only once it is
// written in full. The capacity is a power of two, so the counts may wrap.
#ifndef BACKENDS_DECODER_SAMPLE_RING_H
#define BACKENDS_DECODER_SAMPLE_RING_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace decoder_library {

class SampleRing {
public:
  // Room for at least `minimum` samples (at least 1, at most 2^30). Not
  // real-time: allocates, and throws std::bad_alloc when it cannot.
  explicit SampleRing(size_t minimum);

  size_t Capacity() const { return storage_.size(); }

  // Any thread: the samples held, as seen at some moment of the call.
  size_t Held() const;

  // Producer only. Never waits, never allocates.
  size_t Room() const;
  // Producer only: stores up to `count` samples; returns how many.
  size_t Write(const int16_t* samples, size_t count);

  // Consumer only. Never waits, never allocates.
  size_t Readable() const;
  // Consumer only: moves up to `count` samples into `bytes` (any alignment,
  // the samples in the machine's byte order); returns how many.
  size_t Read(void* bytes, size_t count);

  // Empties the ring. Only while neither side reads or writes it.
  void Clear();

private:
  static constexpr size_t kCacheLine = 64;

  std::vector<int16_t> storage_;
  size_t mask_;
  // Each count on a line of its own, so the two sides contend only where
  // they must.
  alignas(kCacheLine) std::atomic<uint32_t> written_{0}; // the producer's
  alignas(kCacheLine) std::atomic<uint32_t> read_{0};    // the consumer's
};

} // namespace decoder_library

#endif
