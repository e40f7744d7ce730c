// One audio file as a decode stream reads it: interleaved float frames at full
// scale 1.0 (an integer sample's full scale is 2^(bits-1)). The build picks
// one reader: libsndfile (sndfile_source.cpp) or our WAV reader
// (wav_source.cpp).
//
// Threads: a source is used by one thread at a time; different sources may be
// used, opened and closed on different threads at once.
#ifndef BACKENDS_DECODER_AUDIO_SOURCE_H
#define BACKENDS_DECODER_AUDIO_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace decoder_library {

class AudioSource {
public:
  virtual ~AudioSource() = default;

  // As the file declares them; the stream checks them before use.
  virtual uint32_t Rate() const = 0;
  virtual uint32_t Channels() const = 0;

  // Up to `frames` frames into `samples` (room for frames * Channels()).
  // Returns the frames read, fewer when the reader has fewer at hand, 0 at
  // the end of the data or on a read error. Allocates nothing.
  virtual size_t Read(float* samples, size_t frames) = 0;

  // The next Read starts at `frame`; false when the reader cannot go there,
  // and Read may then give nothing. Seek(0) must make the next reads give
  // exactly the frames the first reads gave. Not real-time.
  virtual bool Seek(uint64_t frame) = 0;
};

// The reader's verdict on a file: null when it cannot be opened or is not
// audio this reader knows.
std::unique_ptr<AudioSource> OpenAudioSource(const char* path);

// "libsndfile" or "wav".
const char* AudioSourceReaderName();

} // namespace decoder_library

#endif
