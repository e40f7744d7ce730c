/*
 * Moves whole 16-bit mono recordings between memory and WAV files. Reading checks the parsed
 * layout before decoding in blocks; writing builds the header before it opens the file. Either
 * direction reports failure by its return value.
 */
#include "wav_io.h"

#include <cstdio>
#include <memory>

#include "wav/file_reader.h"
#include "wav/little_endian.h"
#include "wav/wav.h"

namespace vcard {
namespace {

// Larger sources are refused rather than read whole.
constexpr uint32_t kMaxDataBytes = 256u * 1024 * 1024;
// Bytes read from the file at a time.
constexpr size_t kReadBytes = 16384;

struct FileCloser {
  // unique_ptr skips the deleter for null, so a failed fopen never reaches fclose.
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

// `samples` and `rate` are assigned only on kOk; after any failure the caller's values are
// untouched.
WavRead ReadMonoWav16(const std::string& path, std::vector<int16_t>* samples, uint32_t* rate) {
  wav::FileReader file(path);
  if (file.NotRegular()) return WavRead::kNotRegular;
  wav::Layout layout;
  if (!file.IsOpen() || wav::Parse(file, &layout) != wav::Status::kOk) return WavRead::kUnreadable;
  if (layout.format.encoding != wav::Encoding::kPcm16 || layout.format.channels != 1)
    return WavRead::kUnreadable;
  if (layout.dataBytes > kMaxDataBytes) return WavRead::kUnreadable;
  // Halving drops an odd last byte: 5 data bytes give 2 samples.
  std::vector<int16_t> read(layout.dataBytes / 2);
  uint8_t bytes[kReadBytes];
  for (size_t done = 0; done < read.size();) {
    // At most 8192 samples a pass: 20000 go as 8192, 8192 and 3616.
    const size_t count =
        read.size() - done < sizeof bytes / 2 ? read.size() - done : sizeof bytes / 2;
    if (file.ReadAt(layout.dataOffset + 2 * done, bytes, 2 * count) != 2 * count)
      return WavRead::kUnreadable;
    for (size_t i = 0; i < count; ++i)
      read[done + i] = static_cast<int16_t>(wav::Le16(bytes + 2 * i));
    done += count;
  }
  *samples = std::move(read);
  *rate = layout.format.rate;
  return WavRead::kOk;
}

bool WriteMonoWav16(const std::string& path, const uint8_t* bytes, size_t length, uint32_t rate) {
  length &= ~static_cast<size_t>(1);
  uint8_t header[wav::kHeaderBytes];
  // Refuses lengths beyond 32 bits before fopen with "wb" would empty an existing file.
  if (length != static_cast<uint32_t>(length)) return false;
  if (!wav::WriteHeader(wav::kTagPcm, 1, rate, 16, static_cast<uint32_t>(length), header))
    return false;
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  if (std::fwrite(header, 1, sizeof header, file.get()) != sizeof header) return false;
  if (length > 0 && std::fwrite(bytes, 1, length, file.get()) != length) return false;
  // Flushing here surfaces errors of buffered writes, since FileCloser discards fclose's result.
  return std::fflush(file.get()) == 0;
}

} // namespace vcard
