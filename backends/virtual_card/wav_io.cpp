#include "wav_io.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace vcard {
namespace {

// Larger files are refused rather than read whole.
constexpr long kMaxFileBytes = 256L * 1024 * 1024;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file.get());
  if (size < 0 || size > kMaxFileBytes) return false;
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
  bytes->resize(static_cast<size_t>(size));
  return std::fread(bytes->data(), 1, bytes->size(), file.get()) == bytes->size();
}

// The fmt chunk describes 16-bit mono PCM.
bool IsMonoPcm16(const uint8_t* fmt, size_t size, uint32_t* rate) {
  if (size < 16) return false;
  const uint16_t tag = Le16(fmt);
  if (tag == kFormatExtensible) {
    // The subformat GUID begins with the format tag it stands for.
    if (size < 40 || Le16(fmt + 24) != kFormatPcm) return false;
  } else if (tag != kFormatPcm) {
    return false;
  }
  *rate = Le32(fmt + 4);
  return Le16(fmt + 2) == 1 && Le16(fmt + 14) == 16;
}

} // namespace

bool ReadMonoWav16(const std::string& path, std::vector<int16_t>* samples, uint32_t* rate) {
  std::vector<uint8_t> file;
  if (!ReadWhole(path, &file)) return false;
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.data() + 8, "WAVE", 4) != 0)
    return false;
  bool haveFormat = false;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  size_t pos = 12;
  while (file.size() - pos >= 8) {
    const uint8_t* chunk = file.data() + pos;
    const size_t available = file.size() - pos - 8;
    const size_t size = Le32(chunk + 4) < available ? Le32(chunk + 4) : available;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (!IsMonoPcm16(chunk + 8, size, rate)) return false;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && data == nullptr) {
      data = chunk + 8;
      dataSize = size;
    }
    // Chunks are padded to an even length.
    const size_t step = 8 + size + (size & 1);
    if (step > file.size() - pos) break;
    pos += step;
  }
  if (!haveFormat || data == nullptr) return false;
  samples->resize(dataSize / 2);
  for (size_t i = 0; i < samples->size(); ++i)
    (*samples)[i] = static_cast<int16_t>(Le16(data + 2 * i));
  return true;
}

bool WriteMonoWav16(const std::string& path, const uint8_t* bytes, size_t length, uint32_t rate) {
  length &= ~static_cast<size_t>(1);
  if (length > 0xFFFFFFFFu - 36) return false;
  uint8_t header[44];
  std::memcpy(header, "RIFF", 4);
  Put32(header + 4, static_cast<uint32_t>(36 + length));
  std::memcpy(header + 8, "WAVEfmt ", 8);
  Put32(header + 16, 16);
  Put16(header + 20, kFormatPcm);
  Put16(header + 22, 1);
  Put32(header + 24, rate);
  Put32(header + 28, rate * 2);
  Put16(header + 32, 2);
  Put16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  Put32(header + 40, static_cast<uint32_t>(length));
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  if (std::fwrite(header, 1, sizeof header, file.get()) != sizeof header) return false;
  if (length > 0 && std::fwrite(bytes, 1, length, file.get()) != length) return false;
  return std::fflush(file.get()) == 0;
}

} // namespace vcard
