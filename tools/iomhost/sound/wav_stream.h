// A 16-bit WAV of interleaved channels streamed to standard output (`record -`). The header
// goes out together with the first samples, since readers that detect the
// type of a pipe look at its first read. Its sizes are exact when the length
// is known ahead; else "unknown" (0xFFFFFFFF), so that readers take the data
// to its end. When standard output is a regular file, the end sets them to
// what was written.
#ifndef IOMHOST_SOUND_WAV_STREAM_H
#define IOMHOST_SOUND_WAV_STREAM_H

#include <cstddef>
#include <cstdint>

#include "system/standard_streams.h"
#include "wav/wav.h"

namespace iomhost {

// One thread at a time.
class WavStream {
public:
  // `samples` is the length when known ahead (all channels' samples), else
  // 0. Writes nothing yet.
  void Begin(int rate, int channels, uint64_t samples);
  StreamResult Write(const int16_t* samples, size_t count);
  // The header alone when no sample came; the sizes set on a regular file.
  StreamResult Finish();

private:
  // Sizes that readers take as they stand, or marked unknown.
  enum class Sizes { kUnknown, kExact };
  void Header(uint64_t samples, Sizes sizes, uint8_t (&header)[wav::kHeaderBytes]) const;
  // The header the stream starts with: exact when its length was announced.
  void StartHeader(uint8_t (&header)[wav::kHeaderBytes]) const {
    Header(announced_, announced_ != 0 ? Sizes::kExact : Sizes::kUnknown, header);
  }

  int rate_ = 0;
  int channels_ = 1;
  uint64_t announced_ = 0;
  uint64_t written_ = 0;
  bool started_ = false;
  bool seekable_ = false;
  uint64_t start_ = 0; // where the header sits in a regular file
};

} // namespace iomhost

#endif
