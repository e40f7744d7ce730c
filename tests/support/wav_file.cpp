/*
 * Turns samples into little-endian bytes, puts the WAV library's header before them and writes the
 * result in one go. Reading goes the other way, through the library's parser, and takes 16-bit PCM
 * alone.
 */
#include "wav_file.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "wav/file_reader.h"
#include "wav/little_endian.h"
#include "wav/wav.h"

namespace test_support {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
// Low half first: 0x12345678 is stored as 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

std::vector<uint8_t> WavBytes(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits,
                              const std::vector<uint8_t>& data) {
  uint8_t header[wav::kHeaderBytes];
  if (!wav::WriteHeader(formatTag, channels, rate, bits, static_cast<uint32_t>(data.size()),
                        header))
    return {};
  std::vector<uint8_t> out(header, header + sizeof header);
  out.insert(out.end(), data.begin(), data.end());
  // RIFF chunks start at even offsets; the pad byte is not part of the data size given to
  // WriteHeader.
  if (data.size() % 2 != 0) out.push_back(0);
  return out;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write; its result counts
  // because buffered bytes may reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

bool WriteWav(const std::string& path, int rate, int channels, int bits, bool isFloat,
              const std::vector<double>& samples) {
  std::vector<uint8_t> data;
  for (double s : samples) {
    // Samples beyond full scale clip here; unclamped, an integer sample would wrap round to the
    // other sign.
    double c = std::clamp(s, -1.0, 1.0);
    if (isFloat) {
      float f = static_cast<float>(c);
      uint32_t v;
      std::memcpy(&v, &f, 4);
      Put32(data, v);
    } else if (bits == 8) {
      // 8-bit WAV is unsigned around 128: -1.0 gives 1, 0 gives 128, 1.0 gives 255.
      data.push_back(static_cast<uint8_t>(std::lround(c * 127.0) + 128));
    } else {
      // For 16 bits this is 32767, so -1.0 becomes -32767 and the scale is the same on both sides.
      const double full = std::ldexp(1.0, bits - 1) - 1;
      int64_t v = std::llround(c * full);
      // Low byte first; a negative value keeps its two's complement: -2 in 16 bits is FE FF.
      for (int b = 0; b < bits / 8; ++b)
        data.push_back(static_cast<uint8_t>((v >> (8 * b)) & 0xFF));
    }
  }
  return WriteBytes(path, WavBytes(isFloat ? 3 : 1, static_cast<uint16_t>(channels),
                                   static_cast<uint32_t>(rate), static_cast<uint16_t>(bits), data));
}

bool WriteWav16(const std::string& path, int rate, int channels,
                const std::vector<int16_t>& samples) {
  std::vector<uint8_t> data;
  for (int16_t s : samples) Put16(data, static_cast<uint16_t>(s));
  return WriteBytes(
      path, WavBytes(1, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), 16, data));
}

bool ReadWav16(const std::string& path, int* rate, int* channels, std::vector<int16_t>* samples) {
  wav::FileReader file(path);
  wav::Layout layout;
  if (!file.IsOpen() || wav::Parse(file, &layout) != wav::Status::kOk ||
      layout.format.encoding != wav::Encoding::kPcm16)
    return false;
  std::vector<uint8_t> bytes(layout.dataBytes);
  // The outputs are set only after the whole data has been read, so a false return leaves them
  // untouched.
  if (file.ReadAt(layout.dataOffset, bytes.data(), bytes.size()) != bytes.size()) return false;
  *rate = static_cast<int>(layout.format.rate);
  *channels = layout.format.channels;
  samples->clear();
  for (size_t i = 0; i < bytes.size(); i += 2)
    samples->push_back(static_cast<int16_t>(wav::Le16(&bytes[i])));
  return true;
}

std::string TempPath(const std::string& stem) {
  static std::atomic<int> counter{0};
  // The salt keeps processes that run side by side apart, the counter keeps calls within one
  // process apart.
  static const unsigned salt = std::random_device{}();
  // TEMP first: under Wine it names the Windows folder, and Linux rarely sets it.
  const char* dir = nullptr;
  // The first variable that is set wins.
  for (const char* name : {"TEMP", "TMP", "TMPDIR"})
    if (dir == nullptr) dir = std::getenv(name);
  std::string base = dir != nullptr ? dir : "/tmp";
  return base + "/iom_" + std::to_string(salt) + "_" + std::to_string(counter++) + "_" + stem;
}

} // namespace test_support
