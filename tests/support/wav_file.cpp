#include "wav_file.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace test_support {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

std::vector<uint8_t> WavBytes(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits,
                              const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  Put32(out, static_cast<uint32_t>(36 + data.size()));
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, formatTag);
  Put16(out, channels);
  Put32(out, rate);
  Put32(out, rate * channels * bits / 8);
  Put16(out, channels * bits / 8);
  Put16(out, bits);
  PutTag(out, "data");
  Put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool WriteWav(const std::string& path, int rate, int channels, int bits, bool isFloat,
              const std::vector<double>& samples) {
  std::vector<uint8_t> data;
  for (double s : samples) {
    double c = std::clamp(s, -1.0, 1.0);
    if (isFloat) {
      float f = static_cast<float>(c);
      uint32_t v;
      std::memcpy(&v, &f, 4);
      Put32(data, v);
    } else if (bits == 8) {
      data.push_back(static_cast<uint8_t>(std::lround(c * 127.0) + 128));
    } else {
      const double full = std::ldexp(1.0, bits - 1) - 1;
      int64_t v = std::llround(c * full);
      for (int b = 0; b < bits / 8; ++b) data.push_back(static_cast<uint8_t>((v >> (8 * b)) & 0xFF));
    }
  }
  return WriteBytes(path, WavBytes(isFloat ? 3 : 1, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                                   static_cast<uint16_t>(bits), data));
}

bool WriteWav16(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> data;
  for (int16_t s : samples) Put16(data, static_cast<uint16_t>(s));
  return WriteBytes(path, WavBytes(1, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), 16, data));
}

bool ReadWav16(const std::string& path, int* rate, int* channels, std::vector<int16_t>* samples) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVE", 4) != 0)
    return false;
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = u32(at + 4);
    size_t body = at + 8;
    if (body + size > bytes.size()) size = static_cast<uint32_t>(bytes.size() - body);
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
      if (u16(body) != 1 || u16(body + 14) != 16) return false;
      *channels = static_cast<int>(u16(body + 2));
      *rate = static_cast<int>(u32(body + 4));
      haveFormat = true;
    } else if (std::memcmp(&bytes[at], "data", 4) == 0 && haveFormat) {
      samples->clear();
      for (size_t i = 0; i + 1 < size; i += 2) samples->push_back(static_cast<int16_t>(u16(body + i)));
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

std::string TempPath(const std::string& stem) {
  static std::atomic<int> counter{0};
  static const unsigned salt = std::random_device{}();
  // TEMP first: under Wine it names the Windows folder, and Linux rarely sets it.
  const char* dir = nullptr;
  for (const char* name : {"TEMP", "TMP", "TMPDIR"})
    if (dir == nullptr) dir = std::getenv(name);
  std::string base = dir != nullptr ? dir : "/tmp";
  return base + "/iom_" + std::to_string(salt) + "_" + std::to_string(counter++) + "_" + stem;
}

} // namespace test_support
