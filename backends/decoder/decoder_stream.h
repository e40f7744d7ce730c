// One decode stream: 16-bit mono samples from an audio source, decoded on
// demand straight into the caller's buffer. Channels are averaged, so a mix
// never leaves the sample range and a file whose channels are equal comes out
// unchanged; samples beyond full scale clamp.
//
// Threads: any thread. The stream's own lock makes its calls one at a time;
// the library's callers never use one stream from two threads at once, so the
// lock is not contended and never held while another lock is taken.
#ifndef BACKENDS_DECODER_DECODER_STREAM_H
#define BACKENDS_DECODER_DECODER_STREAM_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio_source.h"

namespace decoder_library {

class DecoderStream {
 public:
  // Null when the reader refuses the file or its rate or channel count is
  // out of the library's range. Allocates the stream's one conversion buffer.
  static std::unique_ptr<DecoderStream> Open(const char* path);

  explicit DecoderStream(std::unique_ptr<AudioSource> source);

  uint32_t Rate() const { return rate_; }
  uint32_t SourceChannels() const { return channels_; }

  // Real-time safe (no allocation, no wait beyond the stream's own lock):
  // true while data remains; decodes ahead when nothing is buffered.
  bool HasData();
  // Real-time safe: up to bytes / 2 samples into `buffer` (any alignment);
  // returns the bytes written, 0 when no data remains.
  uint32_t Read(void* buffer, uint32_t bytes);

  // The next sample delivered is `sample` of the file; false when the reader
  // cannot go there (beyond the end, or the file no longer reads), and the
  // stream then has no data until a seek succeeds. Not real-time: a reader
  // may open its decoder afresh.
  bool Seek(uint64_t sample);

 private:
  bool Refill(); // with the lock held; false at the end of the data

  std::mutex lock_;
  const std::unique_ptr<AudioSource> source_;
  const uint32_t rate_;
  const uint32_t channels_;
  const size_t capacityFrames_;
  std::vector<float> decoded_; // interleaved frames decoded and not yet delivered
  size_t next_ = 0;            // first undelivered frame in decoded_
  size_t end_ = 0;             // frames in decoded_
  bool exhausted_ = false;
};

} // namespace decoder_library

#endif
