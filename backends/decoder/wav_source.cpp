// Our own WAV reader, for the Win32 build: RIFF WAVE with PCM samples of 8,
// 16, 24 or 32 bits or IEEE float samples of 32 or 64 bits, plain or in the
// extensible format. Every size in the file is distrusted: the data ends at
// the declared size or at the end of the file, whichever comes first.
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio_source.h"

namespace decoder_library {
namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
// An extensible format names its samples by a GUID: the plain tag in the first
// two bytes, then always these fourteen.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Raw bytes read from the file at a time.
constexpr size_t kReadBytes = 16384;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

enum class Encoding { kPcm8, kPcm16, kPcm24, kPcm32, kFloat32, kFloat64 };

struct Format {
  Encoding encoding = Encoding::kPcm16;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t blockAlign = 0;
};

// `body` holds the first min(size, 40) bytes of a fmt chunk of `size` bytes.
bool ParseFormat(const uint8_t* body, uint32_t size, Format* format) {
  if (size < 16) return false;
  uint16_t tag = Le16(body);
  const uint16_t channels = Le16(body + 2);
  const uint16_t blockAlign = Le16(body + 12);
  const uint16_t bits = Le16(body + 14);
  if (tag == kTagExtensible) {
    if (size < 40 || Le16(body + 16) < 22 || std::memcmp(body + 26, kGuidTail, sizeof kGuidTail) != 0)
      return false;
    tag = Le16(body + 24);
  }
  if (tag == kTagPcm && bits == 8) format->encoding = Encoding::kPcm8;
  else if (tag == kTagPcm && bits == 16) format->encoding = Encoding::kPcm16;
  else if (tag == kTagPcm && bits == 24) format->encoding = Encoding::kPcm24;
  else if (tag == kTagPcm && bits == 32) format->encoding = Encoding::kPcm32;
  else if (tag == kTagFloat && bits == 32) format->encoding = Encoding::kFloat32;
  else if (tag == kTagFloat && bits == 64) format->encoding = Encoding::kFloat64;
  else return false;
  if (channels == 0 || blockAlign != channels * (bits / 8)) return false;
  format->channels = channels;
  format->rate = Le32(body + 4);
  format->blockAlign = blockAlign;
  return true;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

class WavSource final : public AudioSource {
 public:
  WavSource(File file, const Format& format, uint64_t dataOffset, uint64_t frames)
      : file_(std::move(file)),
        format_(format),
        dataOffset_(dataOffset),
        frames_(frames),
        remaining_(frames),
        raw_(kReadBytes > format.blockAlign ? kReadBytes : format.blockAlign) {}

  uint32_t Rate() const override { return format_.rate; }
  uint32_t Channels() const override { return format_.channels; }

  size_t Read(float* samples, size_t frames) override {
    size_t want = raw_.size() / format_.blockAlign;
    if (frames < want) want = frames;
    if (remaining_ < want) want = static_cast<size_t>(remaining_);
    if (want == 0) return 0;
    const size_t bytes = std::fread(raw_.data(), 1, want * format_.blockAlign, file_.get());
    const size_t got = bytes / format_.blockAlign;
    // A short read is the real end of a file whose header promised more.
    remaining_ = got < want ? 0 : remaining_ - got;
    Convert(got * format_.channels, samples);
    return got;
  }

  bool Seek(uint64_t frame) override {
    if (frame > frames_) return false;
    const uint64_t offset = dataOffset_ + frame * format_.blockAlign;
    if (offset > static_cast<uint64_t>(LONG_MAX)) return false;
    if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0) return false;
    remaining_ = frames_ - frame;
    return true;
  }

 private:
  void Convert(size_t count, float* out) const {
    const uint8_t* p = raw_.data();
    switch (format_.encoding) {
      case Encoding::kPcm8:
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(p[i] - 128) * (1.0f / 128);
        break;
      case Encoding::kPcm16:
        for (size_t i = 0; i < count; ++i, p += 2)
          out[i] = static_cast<float>(static_cast<int16_t>(Le16(p))) * (1.0f / 32768);
        break;
      case Encoding::kPcm24:
        for (size_t i = 0; i < count; ++i, p += 3) {
          const uint32_t high = static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 24;
          out[i] = static_cast<float>(static_cast<int32_t>(high) * (1.0 / 2147483648.0));
        }
        break;
      case Encoding::kPcm32:
        for (size_t i = 0; i < count; ++i, p += 4)
          out[i] = static_cast<float>(static_cast<int32_t>(Le32(p)) * (1.0 / 2147483648.0));
        break;
      case Encoding::kFloat32:
        for (size_t i = 0; i < count; ++i, p += 4) {
          const uint32_t bits = Le32(p);
          std::memcpy(&out[i], &bits, sizeof bits);
        }
        break;
      case Encoding::kFloat64:
        for (size_t i = 0; i < count; ++i, p += 8) {
          const uint64_t bits = Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32;
          double value;
          std::memcpy(&value, &bits, sizeof value);
          // A double beyond float's range has no float value; far beyond full
          // scale clamps alike. NaN passes on.
          if (value > 2.0) value = 2.0;
          if (value < -2.0) value = -2.0;
          out[i] = static_cast<float>(value);
        }
        break;
    }
  }

  const File file_;
  const Format format_;
  const uint64_t dataOffset_;
  const uint64_t frames_;
  uint64_t remaining_;
  std::vector<uint8_t> raw_;
};

std::unique_ptr<AudioSource> OpenWav(File file) {
  uint8_t riff[12];
  if (std::fread(riff, 1, sizeof riff, file.get()) != sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    return nullptr;
  Format format;
  bool haveFormat = false;
  for (uint64_t at = sizeof riff;;) {
    uint8_t header[8];
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header) return nullptr;
    const uint32_t size = Le32(header + 4);
    const uint64_t body = at + sizeof header;
    if (std::memcmp(header, "data", 4) == 0) {
      if (!haveFormat) return nullptr;
      return std::make_unique<WavSource>(std::move(file), format, body, size / format.blockAlign);
    }
    if (std::memcmp(header, "fmt ", 4) == 0) {
      uint8_t fmt[40] = {};
      const size_t want = size < sizeof fmt ? size : sizeof fmt;
      if (std::fread(fmt, 1, want, file.get()) != want || !ParseFormat(fmt, size, &format)) return nullptr;
      haveFormat = true;
    }
    at = body + size + (size & 1);
    if (at > static_cast<uint64_t>(LONG_MAX) || std::fseek(file.get(), static_cast<long>(at), SEEK_SET) != 0)
      return nullptr;
  }
}

} // namespace

std::unique_ptr<AudioSource> OpenAudioSource(const char* path) {
  File file(std::fopen(path, "rb"));
  if (file == nullptr) return nullptr;
  return OpenWav(std::move(file));
}

const char* AudioSourceReaderName() { return "wav"; }

} // namespace decoder_library
