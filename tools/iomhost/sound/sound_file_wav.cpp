/*
 * Reads WAV files into mono 16-bit samples and writes new ones without an outside audio library.
 * InspectSoundFile and ReadMonoSamples both start in OpenLayout, which parses the header, turns
 * away what Decode cannot handle and fills in the caller's info. ReadMonoSamples then walks the
 * data in blocks, turning each stored sample into a float and each frame into one mono sample.
 * SoundFileWriter passes its calls on to a WavFileWriter and puts failures into words; Create has
 * to succeed before Write can.
 */
#include "sound/sound_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sound/file_byte_reader.h"
#include "sound/file_extension.h"
#include "sound/mono_sample.h"
#include "sound/wav_file_writer.h"
#include "sound/wav_truncation.h"
#include "system/file_system.h"
#include "terminal/report.h"
#include "wav/little_endian.h"
#include "wav/wav.h"

namespace iomhost {

namespace {

// What this build decodes. The module's own decoder may know more; the tool
// only promises what it can check.
const char kDecodes[] = "this build of iomhost reads PCM (8, 16, 24, 32-bit) and float WAV files";

using Reader = std::unique_ptr<FileByteReader>;

// Called only after Parse has returned something other than kOk, so the default branch stands for
// the remaining failures and never for success.
std::string Refusal(wav::Status status, const std::string& path) {
  switch (status) {
  case wav::Status::kNotWave:
    return Quoted(path) + " is not a WAV file (" + kDecodes + ")";
  case wav::Status::kNoFormat:
    return Quoted(path) + " is a WAV file without a format chunk";
  case wav::Status::kNoData:
    return Quoted(path) + " is a WAV file without audio data";
  default:
    return Quoted(path) + " has a damaged WAV header";
  }
}

std::string EncodingName(const wav::Format& format) {
  switch (format.encoding) {
  case wav::Encoding::kPcm8:
    return "unsigned 8-bit PCM";
  case wav::Encoding::kFloat32:
  case wav::Encoding::kFloat64:
    return std::to_string(format.bits) + "-bit float";
  default:
    return "signed " + std::to_string(format.bits) + "-bit PCM";
  }
}

// Returns the open reader so that the caller reads the audio through the same object that parsed
// the header. On failure it returns null with `reason` set, and `info` is left as it was, since it
// is filled only after the last check.
Reader OpenLayout(const std::string& path, wav::Layout* layout, SoundFileInfo* info,
                  std::string* reason) {
  Reader file = std::make_unique<FileByteReader>(path);
  if (!file->IsOpen()) {
    *reason = "cannot open " + Quoted(path) + ": " + std::strerror(errno);
    return nullptr;
  }
  const wav::Status status = wav::Parse(*file, layout);
  if (status != wav::Status::kOk) {
    *reason = Refusal(status, path);
    return nullptr;
  }
  const wav::Format& format = layout->format;
  if (format.encoding == wav::Encoding::kUnknown) {
    *reason = Quoted(path) + " uses a WAV encoding that cannot be decoded (format " +
              std::to_string(format.tag) + ", " + std::to_string(format.bits) + " bits; " +
              kDecodes + ")";
    return nullptr;
  }
  info->rate = static_cast<int>(format.rate);
  info->channels = format.channels;
  // The division counts whole frames only: 10 data bytes at 4 bytes a frame make 2 frames.
  info->frames = layout->dataBytes / format.blockAlign;
  info->format = "WAV, " + EncodingName(format);
  // Opens and parses the file a second time by its path, independently of `file`.
  info->truncated = WavTruncation(path);
  return file;
}

// One stored sample at full scale 1.0, as the module's decoder reads it.
float Decode(const uint8_t* p, wav::Encoding encoding) {
  switch (encoding) {
  case wav::Encoding::kPcm8:
    // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -1.0, 128 becomes 0 and 255
    // becomes 127/128.
    return static_cast<float>(p[0] - 128) * (1.0f / 128);
  case wav::Encoding::kPcm16:
    return static_cast<float>(static_cast<int16_t>(wav::Le16(p))) * (1.0f / 32768);
  case wav::Encoding::kPcm24: {
    // The three bytes go into the top of the word so that the sample's sign bit lands in bit 31
    // and the cast yields a signed value. Bytes FF FF FF give 0xFFFFFF00, which is -256; divided
    // by 2^31 that is -1/8388608, one 24-bit step below zero.
    const uint32_t high = static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                          static_cast<uint32_t>(p[2]) << 24;
    return static_cast<float>(static_cast<int32_t>(high) * (1.0 / 2147483648.0));
  }
  case wav::Encoding::kPcm32:
    // A double holds every 32-bit integer exactly, so the only rounding is the final cast to
    // float.
    return static_cast<float>(static_cast<int32_t>(wav::Le32(p)) * (1.0 / 2147483648.0));
  case wav::Encoding::kFloat32: {
    const uint32_t bits = wav::Le32(p);
    float value;
    // Copying the bits reinterprets them as a float without breaking the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  case wav::Encoding::kFloat64: {
    // The high word is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    const uint64_t bits = wav::Le32(p) | static_cast<uint64_t>(wav::Le32(p + 4)) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    // Beyond float's range there is no float value; far beyond full scale
    // clamps alike.
    if (value > 2.0) value = 2.0;
    if (value < -2.0) value = -2.0;
    return static_cast<float>(value);
  }
  default:
    return 0;
  }
}

} // namespace

bool InspectSoundFile(const std::string& path, SoundFileInfo* info, std::string* reason) {
  wav::Layout layout;
  // Only the header is judged here; no audio is decoded.
  return OpenLayout(path, &layout, info, reason) != nullptr;
}

bool ReadMonoSamples(const std::string& path, SoundFileInfo* info, std::vector<int16_t>* samples,
                     std::string* reason) {
  wav::Layout layout;
  Reader file = OpenLayout(path, &layout, info, reason);
  if (file == nullptr) return false;
  const wav::Format& format = layout.format;
  // Bytes of one channel's sample: a 24-bit stereo frame of 6 bytes gives 3.
  const size_t width = format.blockAlign / format.channels;
  // A whole number of frames, so that every block read below starts on a frame boundary.
  std::vector<uint8_t> frames(static_cast<size_t>(format.blockAlign) * 4096);
  std::vector<float> frame(format.channels);
  // Cleared only once the file has opened, so a refused file leaves the caller's vector untouched.
  samples->clear();
  for (uint32_t done = 0; done < layout.dataBytes;) {
    const size_t want =
        layout.dataBytes - done < frames.size() ? layout.dataBytes - done : frames.size();
    // A short read fails the whole call, though `samples` may already hold the blocks before it;
    // callers must go by the return value.
    if (file->ReadAt(layout.dataOffset + done, frames.data(), want) != want) {
      *reason = "cannot read " + Quoted(path) + ": the file ends early";
      return false;
    }
    for (size_t at = 0; at < want; at += format.blockAlign) {
      for (size_t channel = 0; channel < format.channels; ++channel)
        frame[channel] = Decode(&frames[at + channel * width], format.encoding);
      samples->push_back(MonoSample(frame.data(), format.channels));
    }
    done += static_cast<uint32_t>(want);
  }
  return true;
}

// Destroying it runs WavFileWriter's destructor, which closes a file that is still open.
struct SoundFileWriter::State {
  WavFileWriter file;
};

bool WritableName(const std::string& path, std::string* supported) {
  // `supported` is filled in whether or not the name is accepted. A name without an extension
  // passes.
  const std::string extension = FileExtension(path);
  *supported = "wav";
  return extension.empty() || extension == "wav";
}

SoundFileWriter::SoundFileWriter() : state_(new State) {}

SoundFileWriter::~SoundFileWriter() = default;

bool SoundFileWriter::Create(const std::string& path, int rate, int channels, std::string* reason) {
  if (state_->file.Create(path, rate, channels)) return true;
  *reason = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
  return false;
}

// Never 0 here: the writer is built with its default growth, which ends the file at the plain
// header's limit.
uint64_t SoundFileWriter::SampleLimit() const { return state_->file.SampleLimit(); }

bool SoundFileWriter::Write(const int16_t* samples, size_t count) {
  return state_->file.Write(samples, count);
}

// Also fails when an earlier write had failed, since the writer remembers that until it is closed.
bool SoundFileWriter::Close(std::string* reason) {
  if (state_->file.Close()) return true;
  *reason = "the file could not be completed";
  return false;
}

} // namespace iomhost
