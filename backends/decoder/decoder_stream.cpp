#include "decoder_stream.h"

#include <cmath>
#include <cstring>

#include "decoder_control.h"

namespace decoder_library {
namespace {

// Floats in the conversion buffer: at least one frame, else this many.
constexpr size_t kBufferSamples = 4096;

int16_t ToSample(double mono) {
  const double scaled = mono * 32768.0;
  if (!(scaled >= -32768.0)) return scaled < 0 ? -32768 : 0; // below the range, or NaN: silence
  if (scaled >= 32767.0) return 32767;
  return static_cast<int16_t>(std::floor(scaled + 0.5));
}

} // namespace

std::unique_ptr<DecoderStream> DecoderStream::Open(const char* path) {
  std::unique_ptr<AudioSource> source = OpenAudioSource(path);
  if (source == nullptr) return nullptr;
  const uint32_t rate = source->Rate();
  const uint32_t channels = source->Channels();
  if (rate < DECODER_RATE_MIN || rate > DECODER_RATE_MAX || channels == 0 || channels > DECODER_CHANNELS_MAX)
    return nullptr;
  return std::make_unique<DecoderStream>(std::move(source));
}

DecoderStream::DecoderStream(std::unique_ptr<AudioSource> source)
    : source_(std::move(source)),
      rate_(source_->Rate()),
      channels_(source_->Channels()),
      capacityFrames_(kBufferSamples > channels_ ? kBufferSamples / channels_ : 1),
      decoded_(capacityFrames_ * channels_) {}

bool DecoderStream::Refill() {
  if (exhausted_) return false;
  next_ = 0;
  end_ = source_->Read(decoded_.data(), capacityFrames_);
  if (end_ > capacityFrames_) end_ = 0; // a reader must never claim more than it was given room for
  exhausted_ = end_ == 0;
  return !exhausted_;
}

bool DecoderStream::HasData() {
  std::lock_guard<std::mutex> hold(lock_);
  return next_ < end_ || Refill();
}

uint32_t DecoderStream::Read(void* buffer, uint32_t bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  unsigned char* out = static_cast<unsigned char*>(buffer);
  const uint32_t samples = bytes / 2;
  uint32_t written = 0;
  while (written < samples && (next_ < end_ || Refill())) {
    const float* frame = decoded_.data() + next_ * channels_;
    for (; written < samples && next_ < end_; ++written, ++next_, frame += channels_) {
      double sum = 0;
      for (uint32_t c = 0; c < channels_; ++c) sum += frame[c];
      const int16_t sample = ToSample(sum / channels_);
      std::memcpy(out + 2 * static_cast<size_t>(written), &sample, sizeof sample);
    }
  }
  return written * 2;
}

bool DecoderStream::Seek(uint64_t sample) {
  std::lock_guard<std::mutex> hold(lock_);
  next_ = 0;
  end_ = 0;
  exhausted_ = !source_->Seek(sample);
  return !exhausted_;
}

} // namespace decoder_library
