// Our own WAV reader, for the Win32 build: RIFF WAVE with PCM samples of 1 to
// 4 bytes or IEEE float samples of 32 or 64 bits, plain or in the extensible
// format. Which files are taken is the shared WAV library's policy; its parse
// keeps the data within the file.
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "audio_source.h"
#include "wav/file_reader.h"
#include "wav/little_endian.h"
#include "wav/wav.h"

namespace decoder_library {
namespace {

// Raw bytes read from the file at a time.
constexpr size_t kReadBytes = 16384;

class WavSource final : public AudioSource {
public:
  WavSource(std::unique_ptr<wav::FileReader> file, const wav::Layout& layout)
      : file_(std::move(file)), format_(layout.format), dataOffset_(layout.dataOffset),
        frames_(layout.dataBytes / layout.format.blockAlign), next_(0),
        raw_(kReadBytes > format_.blockAlign ? kReadBytes : format_.blockAlign) {}

  uint32_t Rate() const override { return format_.rate; }
  uint32_t Channels() const override { return format_.channels; }

  size_t Read(float* samples, size_t frames) override {
    size_t want = raw_.size() / format_.blockAlign;
    if (frames < want) want = frames;
    if (frames_ - next_ < want) want = static_cast<size_t>(frames_ - next_);
    if (want == 0) return 0;
    const size_t bytes = file_->ReadAt(dataOffset_ + next_ * format_.blockAlign, raw_.data(),
                                       want * format_.blockAlign);
    const size_t got = bytes / format_.blockAlign;
    // A short read is a read error: the data ends there.
    next_ = got < want ? frames_ : next_ + got;
    Convert(got * format_.channels, samples);
    return got;
  }

  bool Seek(uint64_t frame) override {
    if (frame > frames_) return false;
    next_ = frame;
    return true;
  }

private:
  void Convert(size_t count, float* out) const {
    const uint8_t* p = raw_.data();
    switch (format_.encoding) {
    case wav::Encoding::kPcm8:
      for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(p[i] - 128) * (1.0f / 128);
      break;
    case wav::Encoding::kPcm16:
      for (size_t i = 0; i < count; ++i, p += 2)
        out[i] = static_cast<float>(static_cast<int16_t>(wav::Le16(p))) * (1.0f / 32768);
      break;
    case wav::Encoding::kPcm24:
      for (size_t i = 0; i < count; ++i, p += 3) {
        const uint32_t high = static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                              static_cast<uint32_t>(p[2]) << 24;
        out[i] = static_cast<float>(static_cast<int32_t>(high) * (1.0 / 2147483648.0));
      }
      break;
    case wav::Encoding::kPcm32:
      for (size_t i = 0; i < count; ++i, p += 4)
        out[i] = static_cast<float>(static_cast<int32_t>(wav::Le32(p)) * (1.0 / 2147483648.0));
      break;
    case wav::Encoding::kFloat32:
      for (size_t i = 0; i < count; ++i, p += 4) {
        const uint32_t bits = wav::Le32(p);
        std::memcpy(&out[i], &bits, sizeof bits);
      }
      break;
    case wav::Encoding::kFloat64:
      for (size_t i = 0; i < count; ++i, p += 8) {
        const uint64_t bits = wav::Le32(p) | static_cast<uint64_t>(wav::Le32(p + 4)) << 32;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // A double beyond float's range has no float value; far beyond full
        // scale clamps alike. NaN passes on.
        if (value > 2.0) value = 2.0;
        if (value < -2.0) value = -2.0;
        out[i] = static_cast<float>(value);
      }
      break;
    case wav::Encoding::kUnknown:
      break;
    }
  }

  const std::unique_ptr<wav::FileReader> file_;
  const wav::Format format_;
  const uint64_t dataOffset_;
  const uint64_t frames_;
  uint64_t next_;
  std::vector<uint8_t> raw_;
};

} // namespace

// Only a regular file can be rewound and read to its end: a FIFO, a device
// (NUL, CON, /dev/zero) or a pipe is refused before it is opened, so nothing
// waits for a writer or a console.
std::unique_ptr<AudioSource> OpenAudioSource(const char* path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return nullptr;
  auto file = std::make_unique<wav::FileReader>(path);
  wav::Layout layout;
  if (!file->IsOpen() || wav::Parse(*file, &layout) != wav::Status::kOk ||
      layout.format.encoding == wav::Encoding::kUnknown)
    return nullptr;
  return std::make_unique<WavSource>(std::move(file), layout);
}

const char* AudioSourceReaderName() { return "wav"; }

} // namespace decoder_library
