#include "wav_stream.h"

#include "wav/little_endian.h"
#include "wav/wav.h"

namespace iomhost {

namespace {

constexpr uint32_t kUnknownSize = 0xFFFFFFFF;
// Where the RIFF and the data chunk's sizes sit in the canonical header.
constexpr size_t kRiffSizeAt = 4;
constexpr size_t kDataSizeAt = wav::kHeaderBytes - 4;

} // namespace

StreamResult WavStream::WriteHeader(int rate) {
  uint8_t header[wav::kHeaderBytes];
  if (!wav::WriteHeader(wav::kTagPcm, 1, static_cast<uint32_t>(rate), 16, 0, header))
    return StreamResult::kFailed;
  wav::PutLe32(&header[kRiffSizeAt], kUnknownSize);
  wav::PutLe32(&header[kDataSizeAt], kUnknownSize);
  return WriteStandardOutput(header, sizeof header);
}

StreamResult WavStream::Write(const int16_t* samples, size_t count) {
  uint8_t bytes[2048];
  for (size_t done = 0; done < count;) {
    const size_t chunk = count - done < sizeof bytes / 2 ? count - done : sizeof bytes / 2;
    for (size_t i = 0; i < chunk; ++i)
      wav::PutLe16(&bytes[i * 2], static_cast<uint16_t>(samples[done + i]));
    const StreamResult result = WriteStandardOutput(bytes, chunk * 2);
    if (result != StreamResult::kDone) return result;
    done += chunk;
  }
  return StreamResult::kDone;
}

} // namespace iomhost
