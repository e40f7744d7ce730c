/*
 * Streams 16-bit WAV data to standard output. Begin resets the state, the first non-empty Write
 * sends the header along with its samples, and Finish sends it if none came. Finish then replaces
 * the header when the output can be rewritten and the sizes sent at the start may not match what
 * was written.
 */
#include "sound/wav_stream.h"

#include <cstring>

#include "wav/little_endian.h"
#include "wav/wav.h"

namespace iomhost {

namespace {

constexpr uint32_t kUnknownSize = 0xFFFFFFFF;
// Where the RIFF and the data chunk's sizes sit in the canonical header.
constexpr size_t kRiffSizeAt = 4;
constexpr size_t kDataSizeAt = wav::kHeaderBytes - 4;
// The most sample bytes whose sizes fit the header's 32-bit fields.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFu - (wav::kHeaderBytes - 8);

} // namespace

void WavStream::Begin(int rate, int channels, uint64_t samples) {
  rate_ = rate;
  channels_ = channels;
  announced_ = samples;
  written_ = 0;
  started_ = false;
  // Taken before anything is written, since the header need not land at offset 0 of the file.
  seekable_ = StandardOutputPosition(&start_);
}

void WavStream::Header(uint64_t samples, Sizes sizes, uint8_t (&header)[wav::kHeaderBytes]) const {
  const uint64_t bytes = samples * 2;
  // A length too large for the fields is marked unknown even when it is known exactly.
  const bool fits = sizes == Sizes::kExact && bytes <= kMaxDataBytes;
  wav::WriteHeader(wav::kTagPcm, static_cast<uint16_t>(channels_), static_cast<uint32_t>(rate_), 16,
                   fits ? static_cast<uint32_t>(bytes) : 0, header);
  if (!fits) {
    wav::PutLe32(&header[kRiffSizeAt], kUnknownSize);
    wav::PutLe32(&header[kDataSizeAt], kUnknownSize);
  }
}

StreamResult WavStream::Write(const int16_t* samples, size_t count) {
  uint8_t bytes[wav::kHeaderBytes + 4096];
  for (size_t done = 0; done < count;) {
    size_t at = 0;
    if (!started_) {
      uint8_t header[wav::kHeaderBytes];
      StartHeader(header);
      std::memcpy(bytes, header, sizeof header);
      at = sizeof header;
    }
    // The first piece has room for 2048 samples after the header; later ones use the header's
    // space too.
    const size_t room = (sizeof bytes - at) / 2;
    const size_t chunk = count - done < room ? count - done : room;
    for (size_t i = 0; i < chunk; ++i)
      wav::PutLe16(&bytes[at + i * 2], static_cast<uint16_t>(samples[done + i]));
    const StreamResult result = WriteStandardOutput(bytes, at + chunk * 2);
    if (result != StreamResult::kDone) return result;
    // Set only after the output took the piece, so written_ counts samples of completed pieces
    // alone.
    started_ = true;
    done += chunk;
    written_ += chunk;
  }
  return StreamResult::kDone;
}

StreamResult WavStream::Finish() {
  if (!started_) {
    uint8_t header[wav::kHeaderBytes];
    StartHeader(header);
    const StreamResult result = WriteStandardOutput(header, sizeof header);
    if (result != StreamResult::kDone) return result;
    started_ = true;
  }
  // An announced length that was met needs no rewrite. If 1000 samples were announced and 600
  // came, a regular file gets its header corrected to 600.
  if (!seekable_ || (announced_ != 0 && written_ == announced_)) return StreamResult::kDone;
  uint8_t header[wav::kHeaderBytes];
  Header(written_, Sizes::kExact, header);
  return RewriteStandardOutput(start_, header, sizeof header) ? StreamResult::kDone
                                                              : StreamResult::kFailed;
}

} // namespace iomhost
