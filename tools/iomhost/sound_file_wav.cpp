/*
 * Reads WAV files into mono 16-bit samples and writes mono 16-bit WAV files. Both readers go
 * through OpenLayout, where ParseLayout walks the chunks into a WavLayout and the caller's info is
 * filled from it; InspectSoundFile stops there, while ReadMonoSamples goes back to the data and
 * averages the channels of each frame. WavWriter needs Create before Write, and its calls share
 * one State, whose byte count goes into the header after each successful Write, so that the header
 * matches the data between writes.
 */
#include "sound_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "report.h"

namespace iomhost {

namespace {

// What this build decodes. The module's own decoder may know more; the tool
// only promises what it can check.
const char kDecodes[] = "this build of iomhost reads PCM (8, 16, 24, 32-bit) and float WAV files";

constexpr uint16_t kWavePcm = 1;
constexpr uint16_t kWaveFloat = 3;
constexpr uint16_t kWaveExtensible = 0xFFFE;

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Dword(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

struct WavLayout {
  uint16_t encoding = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  uint16_t blockAlign = 0;
  long dataOffset = 0;
  uint32_t dataBytes = 0;
};

// Reads chunk by chunk until a data chunk settles the answer. On true the encoding is one that
// Decode handles; a break leads to the message at the end, which depends on whether a format chunk
// was seen.
bool ParseLayout(std::FILE* file, const std::string& path, WavLayout* layout, std::string* reason) {
  uint8_t riff[12];
  if (std::fread(riff, 1, sizeof riff, file) != sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0) {
    *reason = Quoted(path) + " is not a WAV file (" + kDecodes + ")";
    return false;
  }
  bool haveFormat = false;
  for (;;) {
    uint8_t header[8];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) break;
    uint32_t size = Dword(header + 4);
    long body = std::ftell(file);
    if (std::memcmp(header, "fmt ", 4) == 0) {
      uint8_t format[40] = {};
      size_t want = size < sizeof format ? size : sizeof format;
      if (size < 16 || std::fread(format, 1, want, file) != want) break;
      layout->encoding = Word(format);
      layout->channels = Word(format + 2);
      layout->rate = Dword(format + 4);
      layout->blockAlign = Word(format + 12);
      layout->bits = Word(format + 14);
      // An extensible header keeps the real encoding in the first two bytes of its subformat GUID,
      // at offset 24, and only a chunk of 40 bytes or more holds that GUID in full.
      if (layout->encoding == kWaveExtensible && size >= 40) layout->encoding = Word(format + 24);
      haveFormat = true;
    } else if (std::memcmp(header, "data", 4) == 0) {
      if (!haveFormat) break;
      layout->dataOffset = body;
      layout->dataBytes = size;
      std::fseek(file, 0, SEEK_END);
      long available = std::ftell(file) - body;
      // A header may claim more data than the file holds: a claim of 1000 bytes with 600 present
      // becomes 600.
      if (available >= 0 && static_cast<uint32_t>(available) < layout->dataBytes)
        layout->dataBytes = static_cast<uint32_t>(available);
      bool pcm = layout->encoding == kWavePcm &&
                 (layout->bits == 8 || layout->bits == 16 || layout->bits == 24 || layout->bits == 32);
      bool isFloat = layout->encoding == kWaveFloat && layout->bits == 32;
      if (!pcm && !isFloat) {
        *reason = Quoted(path) + " uses a WAV encoding that cannot be decoded (format " +
                  std::to_string(layout->encoding) + ", " + std::to_string(layout->bits) + " bits; " +
                  kDecodes + ")";
        return false;
      }
      // OpenLayout and ReadMonoSamples divide by blockAlign, so it must not be 0. The exact match
      // also keeps each channel's bytes inside its frame: 2 channels of 24 bits need 6.
      if (layout->channels < 1 || layout->rate < 1 ||
          layout->blockAlign != layout->channels * (layout->bits / 8)) {
        *reason = Quoted(path) + " has a damaged WAV header";
        return false;
      }
      return true;
    }
    // Chunks are padded to an even length, so one of 5 bytes is skipped as 6. Seeking from body
    // also passes any format bytes that were not read.
    if (std::fseek(file, body + static_cast<long>(size + (size & 1)), SEEK_SET) != 0) break;
  }
  *reason = Quoted(path) + " is a WAV file without " + (haveFormat ? "audio data" : "a format chunk");
  return false;
}

std::FILE* OpenLayout(const std::string& path, WavLayout* layout, SoundFileInfo* info, std::string* reason) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *reason = "cannot open " + Quoted(path) + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!ParseLayout(file, path, layout, reason)) {
    std::fclose(file);
    return nullptr;
  }
  info->rate = static_cast<int>(layout->rate);
  info->channels = layout->channels;
  // A trailing part of a frame is not counted: 10 bytes at blockAlign 4 are 2 frames.
  info->frames = layout->dataBytes / layout->blockAlign;
  info->format = std::string("WAV, ") + (layout->encoding == kWaveFloat ? "32-bit float" : "signed ") +
                 (layout->encoding == kWaveFloat ? "" : std::to_string(layout->bits) + "-bit PCM");
  return file;
}

// Brings one little-endian sample to the 16-bit range. Float is sent to case 0, because its 32
// bits would otherwise choose the branch for 32-bit PCM.
int Decode(const uint8_t* p, const WavLayout& layout) {
  switch (layout.encoding == kWaveFloat ? 0 : layout.bits) {
  case 0: {
    float value;
    std::memcpy(&value, p, 4);
    if (!(value == value)) return 0;
    double scaled = std::lround(static_cast<double>(value) * 32767.0);
    // Samples beyond full scale are clamped instead of wrapping: 1.5 scales to 49151 and becomes
    // 32767.
    return static_cast<int>(scaled > 32767 ? 32767 : scaled < -32768 ? -32768 : scaled);
  }
  // 8-bit WAV samples are unsigned with silence at 128: 0 gives -32768, 255 gives 32512.
  case 8: return (p[0] - 128) * 256;
  case 16: return static_cast<int16_t>(Word(p));
  // Drops the lowest byte: the bytes 56 34 12 (hex) give 0x1234.
  case 24: return static_cast<int16_t>(Word(p + 1));
  default: return static_cast<int16_t>(Word(p + 2));
  }
}

} // namespace

bool InspectSoundFile(const std::string& path, SoundFileInfo* info, std::string* reason) {
  WavLayout layout;
  std::FILE* file = OpenLayout(path, &layout, info, reason);
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

bool ReadMonoSamples(const std::string& path, SoundFileInfo* info, std::vector<int16_t>* samples,
                     std::string* reason) {
  WavLayout layout;
  std::FILE* file = OpenLayout(path, &layout, info, reason);
  if (file == nullptr) return false;
  std::vector<uint8_t> frames(static_cast<size_t>(layout.blockAlign) * 4096);
  const size_t width = layout.bits / 8;
  samples->clear();
  std::fseek(file, layout.dataOffset, SEEK_SET);
  uint32_t left = layout.dataBytes - layout.dataBytes % layout.blockAlign;
  while (left > 0) {
    size_t want = left < frames.size() ? left : frames.size();
    // On this failure samples still holds the frames decoded so far.
    if (std::fread(frames.data(), 1, want, file) != want) {
      std::fclose(file);
      *reason = "cannot read " + Quoted(path) + ": the file ends early";
      return false;
    }
    for (size_t frame = 0; frame < want; frame += layout.blockAlign) {
      long sum = 0;
      for (size_t channel = 0; channel < layout.channels; ++channel)
        sum += Decode(&frames[frame + channel * width], layout);
      // The division truncates toward zero: 100 and -103 give -1. An average of 16-bit values fits
      // 16 bits again.
      samples->push_back(static_cast<int16_t>(sum / layout.channels));
    }
    left -= static_cast<uint32_t>(want);
  }
  std::fclose(file);
  return true;
}

// A null file means not created or already closed. Once failed is set, Write refuses further
// samples and Close reports the failure.
struct WavWriter::State {
  std::FILE* file = nullptr;
  uint32_t dataBytes = 0;
  bool failed = false;
};

namespace {

void PutWord(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}
void PutDword(uint8_t* p, uint32_t value) {
  PutWord(p, value);
  PutWord(p + 2, value >> 16);
}

// The header has a fixed 44 bytes for mono 16-bit PCM, so UpdateSizes can find the sizes at
// offsets 4 and 40. The RIFF size leaves out the first 8 bytes, hence 36 plus the data.
bool WriteHeader(std::FILE* file, int rate, uint32_t dataBytes) {
  uint8_t header[44];
  std::memcpy(header, "RIFF", 4);
  PutDword(header + 4, 36 + dataBytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutDword(header + 16, 16);
  PutWord(header + 20, 1);
  PutWord(header + 22, 1);
  PutDword(header + 24, static_cast<uint32_t>(rate));
  PutDword(header + 28, static_cast<uint32_t>(rate) * 2);
  PutWord(header + 32, 2);
  PutWord(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  PutDword(header + 40, dataBytes);
  return std::fwrite(header, 1, sizeof header, file) == sizeof header;
}

// Rewrites the two sizes in place and returns to the end of the data.
bool UpdateSizes(std::FILE* file, uint32_t dataBytes) {
  uint8_t size[4];
  PutDword(size, 36 + dataBytes);
  bool ok = std::fseek(file, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file) == 4;
  PutDword(size, dataBytes);
  ok = ok && std::fseek(file, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file) == 4;
  // Without the seek to the end, the next samples would overwrite the start of the data.
  ok = ok && std::fseek(file, 0, SEEK_END) == 0 && std::fflush(file) == 0;
  return ok;
}

} // namespace

WavWriter::WavWriter() : state_(new State) {}

WavWriter::~WavWriter() {
  std::string ignored;
  Close(&ignored);
}

bool WavWriter::Create(const std::string& path, int rate, std::string* reason) {
  state_->file = std::fopen(path.c_str(), "wb");
  if (state_->file == nullptr) {
    *reason = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  // The flush puts a valid, empty WAV in place before the first sample, and shows early when the
  // file cannot be written.
  if (!WriteHeader(state_->file, rate, 0) || std::fflush(state_->file) != 0) {
    *reason = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    std::fclose(state_->file);
    state_->file = nullptr;
    return false;
  }
  return true;
}

bool WavWriter::Write(const int16_t* samples, size_t count) {
  if (state_->file == nullptr || state_->failed) return false;
  // The size fields are 32 bits wide: a recording that would wrap them fails.
  bool ok = count * 2 <= 0xFFFFFFF0u - 36 - state_->dataBytes;
  uint8_t bytes[2048];
  for (size_t done = 0; ok && done < count;) {
    size_t chunk = count - done < sizeof bytes / 2 ? count - done : sizeof bytes / 2;
    for (size_t i = 0; i < chunk; ++i) PutWord(&bytes[i * 2], static_cast<uint16_t>(samples[done + i]));
    ok = std::fwrite(bytes, 1, chunk * 2, state_->file) == chunk * 2;
    done += chunk;
  }
  if (ok) {
    // Counted only after all chunks were written, so that a failed fwrite leaves the header
    // describing the earlier samples.
    state_->dataBytes += static_cast<uint32_t>(count * 2);
    ok = UpdateSizes(state_->file, state_->dataBytes);
  }
  state_->failed = !ok;
  return ok;
}

bool WavWriter::Close(std::string* reason) {
  if (state_->file == nullptr) return true;
  bool ok = !state_->failed && UpdateSizes(state_->file, state_->dataBytes);
  // The file is closed even after a failure; fclose comes first in the expression so that ok
  // cannot skip it.
  ok = std::fclose(state_->file) == 0 && ok;
  state_->file = nullptr;
  if (!ok) *reason = "the file could not be completed";
  return ok;
}

} // namespace iomhost
