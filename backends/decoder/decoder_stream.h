// One decode stream: 16-bit mono samples from an audio source (sample_mix.h
// says how frames become samples), delivered from a ring of decoded samples.
//
// With a read-ahead, the ring holds at least the stream's read-ahead time of
// samples; the read-ahead thread keeps it filled, a stream creation and a seek
// fill it before they return, and a read that finds enough samples in it only
// copies. A read or HasData that finds the ring short decodes on the caller's
// thread, as every read does without a read-ahead: the data is the same either
// way, sample for sample.
//
// Threads: any thread; the library's callers never use one stream from two
// threads at once. Two locks:
//   callLock_   makes the caller's calls one at a time; never taken by the
//               read-ahead thread, so a copy never waits for a decode;
//   sourceLock_ guards the source and the ring's producer side: held by
//               whoever decodes (a fill step, a caller finding the ring short,
//               a seek), across the source's I/O. A caller takes it only
//               after callLock_, and only when the ring is short or to seek.
#ifndef BACKENDS_DECODER_DECODER_STREAM_H
#define BACKENDS_DECODER_DECODER_STREAM_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio_source.h"
#include "read_ahead.h"
#include "sample_ring.h"

namespace decoder_library {

class DecoderStream final : private ReadAhead::Client {
public:
  // Null when `source` is null or its rate or channel count is out of the
  // library's range. A null `readAhead` or 0 milliseconds: no read-ahead.
  // Allocates the stream's buffers and, with a read-ahead, fills the ring.
  // Throws (std::bad_alloc, std::system_error) when it cannot.
  static std::unique_ptr<DecoderStream> Create(std::unique_ptr<AudioSource> source,
                                               ReadAhead* readAhead, uint32_t aheadMilliseconds);
  ~DecoderStream();
  DecoderStream(const DecoderStream&) = delete;
  DecoderStream& operator=(const DecoderStream&) = delete;

  uint32_t Rate() const { return rate_; }
  uint32_t SourceChannels() const { return channels_; }

  // Real-time safe while the ring holds data (no allocation, no I/O, no wait
  // on the read-ahead): true while data remains.
  bool HasData();
  // Real-time safe while the ring holds bytes / 2 samples: up to bytes / 2
  // samples into `buffer` (any alignment); returns the bytes written, 0 when
  // no data remains.
  uint32_t Read(void* buffer, uint32_t bytes);

  // The next sample delivered is `sample` of the file; false when the reader
  // cannot go there (beyond the end, or the file no longer reads), and the
  // stream then has no data until a seek succeeds. Not real-time: a reader
  // may open its decoder afresh, and the ring is filled again.
  bool Seek(uint64_t sample);

  // Any thread: the samples decoded and not yet delivered, as seen at some
  // moment of the call.
  size_t Buffered() const { return ring_.Held(); }
  // The ring's size in samples.
  size_t Capacity() const { return ring_.Capacity(); }

private:
  DecoderStream(std::unique_ptr<AudioSource> source, ReadAhead* readAhead, size_t ringSamples);

  bool FillStep() override;
  bool WantsFill() const override;

  // With sourceLock_ held: decodes one step into the ring; the samples
  // stored, 0 at the end of the data or when the ring has no room for a
  // whole step.
  size_t DecodeStep();
  // With sourceLock_ held: decodes until the ring has no room for a step or
  // the data ends.
  void Fill();

  std::mutex callLock_;
  std::mutex sourceLock_;
  const std::unique_ptr<AudioSource> source_;
  const uint32_t rate_;
  const uint32_t channels_;
  const size_t stepFrames_;
  std::vector<float> decoded_; // sourceLock_: one step's interleaved frames
  std::vector<int16_t> mixed_; // sourceLock_: one step's samples
  SampleRing ring_;
  // Set under sourceLock_ once the source gave nothing, after the last
  // samples went into the ring; cleared only by a seek.
  std::atomic<bool> exhausted_{false};
  ReadAhead* const readAhead_; // null without a read-ahead
  bool registered_ = false;
};

} // namespace decoder_library

#endif
