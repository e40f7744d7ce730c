// One decode stream: 16-bit mono samples from an audio source (sample_mix.h
// says how frames become samples), delivered from a ring of decoded samples.
//
// With a read-ahead, the ring holds at least the stream's read-ahead time of
// samples; the read-ahead thread keeps it filled, and a stream creation and a
// seek fill it before they return. What a read does when the ring holds less
// than it asks for is the stream's ShortRead:
//   kGiveWhatIsHeld  it gives what the ring holds and counts the samples it
//                    could not give; HasData stays true while the file has
//                    data left. The read-ahead thread reports the count on
//                    standard error, at most once a second. Nothing of the
//                    file is skipped: the next read goes on where this one
//                    stopped. For real-time callers: no lock that can wait,
//                    no allocation, no I/O.
//   kWaitForTheRest  it decodes the missing part itself, on the caller's
//                    thread, after any step the read-ahead is in: the data is
//                    the same as without a read-ahead, sample for sample.
// Without a read-ahead every read decodes on the caller's thread.
//
// Threads: any thread; the library's callers never use one stream from two
// threads at once. Two locks:
//   callLock_   makes the caller's calls one at a time; never taken by the
//               read-ahead thread. Reads and HasData of kGiveWhatIsHeld only
//               try it: it is held long only by a seek, during which they
//               give nothing and report data;
//   sourceLock_ guards the source and the ring's producer side: held by
//               whoever decodes (a fill step, a caller that decodes, a seek),
//               across the source's I/O. A caller takes it only after
//               callLock_, and only to decode or to seek.
#ifndef BACKENDS_DECODER_DECODER_STREAM_H
#define BACKENDS_DECODER_DECODER_STREAM_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio_source.h"
#include "read_ahead.h"
#include "sample_ring.h"

namespace decoder_library {

class DecoderStream final : private ReadAhead::Client {
public:
  enum class ShortRead { kGiveWhatIsHeld, kWaitForTheRest };

  // Null when `source` is null or its rate or channel count is out of the
  // library's range. A null `readAhead` or 0 milliseconds: no read-ahead.
  // `name` is how the stream's reports name it. Allocates the stream's
  // buffers and, with a read-ahead, fills the ring. Throws (std::bad_alloc,
  // std::system_error) when it cannot.
  static std::unique_ptr<DecoderStream> Create(std::unique_ptr<AudioSource> source,
                                               ReadAhead* readAhead, uint32_t aheadMilliseconds,
                                               ShortRead shortRead, std::string name);
  // As Create, with a read-ahead thread of the stream's own (none for 0
  // milliseconds): a source that stalls then holds up no other stream.
  static std::unique_ptr<DecoderStream> CreateWithOwnReadAhead(std::unique_ptr<AudioSource> source,
                                                               uint32_t aheadMilliseconds,
                                                               ShortRead shortRead,
                                                               std::string name);
  ~DecoderStream();
  DecoderStream(const DecoderStream&) = delete;
  DecoderStream& operator=(const DecoderStream&) = delete;

  uint32_t Rate() const { return rate_; }
  uint32_t SourceChannels() const { return channels_; }

  // The handle the library gave the stream, for its reports. Once, before
  // the first read.
  void SetHandle(uint32_t handle) { handle_.store(handle, std::memory_order_relaxed); }

  // True while data remains. Real-time safe with kGiveWhatIsHeld; with
  // kWaitForTheRest, while the ring holds data.
  bool HasData();
  // Up to bytes / 2 samples into `buffer` (any alignment); returns the bytes
  // written, 0 when no data remains (and, with kGiveWhatIsHeld, when the
  // ring is empty). Real-time safe with kGiveWhatIsHeld; with
  // kWaitForTheRest, while the ring holds bytes / 2 samples.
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
  // Any thread: the samples that reads could not give and that the file
  // then had, as counted so far.
  uint64_t Missed() const { return missed_.load(std::memory_order_relaxed); }

private:
  DecoderStream(std::unique_ptr<AudioSource> source, ReadAhead* readAhead, size_t ringSamples,
                ShortRead shortRead, std::string name);

  bool FillStep() override;
  bool WantsFill() const override;
  void Report() override;

  // Whether a short ring makes the caller decode.
  bool CallerDecodes() const { return !registered_ || shortRead_ == ShortRead::kWaitForTheRest; }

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
  ReadAhead* const readAhead_;              // null without a read-ahead
  std::unique_ptr<ReadAhead> ownReadAhead_; // readAhead_, when it is the stream's own
  bool registered_ = false;
  const ShortRead shortRead_;
  const std::string name_;
  std::atomic<uint32_t> handle_{0};
  // Samples reads could not give, added by the caller; the read-ahead
  // counts them as missed once its next step gives data (else the reads
  // met the end of the file).
  std::atomic<uint64_t> shortBy_{0};
  std::atomic<uint64_t> missed_{0};
  // The read-ahead thread's own: what it has reported, and when.
  uint64_t reported_ = 0;
  std::chrono::steady_clock::time_point reportedAt_{};
};

} // namespace decoder_library

#endif
