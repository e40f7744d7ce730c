/*
 * Builds test input for iomhost and checks the files it leaves. The WAV check reads a whole file
 * into memory, walks its chunks to the data and holds the sizes found there against the real
 * length. Opening, reading and removing go through the helpers declared in tool_runner.h, so UTF-8
 * names work on both platforms.
 */
#include "tool_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

#include "wav_file.h"

namespace tool_test {

std::string Describe(const ToolRun& run) {
  return "exit " + std::to_string(run.exitCode) + "\n--- stdout\n" + run.out + "--- stderr\n" +
         run.err;
}

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TempFile::TempFile(const std::string& stem) : path_(test_support::TempPath(stem)) {}

TempFile::~TempFile() { RemovePath(path_); }

std::vector<int16_t> Chirp(size_t count) {
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) {
    double t = static_cast<double>(i) / 44100.0;
    // The derivative gives a frequency of 300 + 3000 t Hz: 300 at the start, 3300 after one
    // second.
    double phase = 2 * 3.14159265358979 * (300 + 1500 * t) * t;
    samples[i] = static_cast<int16_t>(std::lround(12000.0 * std::sin(phase)));
  }
  return samples;
}

bool ReadWavSizes(const std::string& bytes, WavSizes* sizes) {
  auto le32 = [&bytes](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                 static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
  };
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return false;
  sizes->riff = le32(4);
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = le32(at + 4);
    if (bytes.compare(at, 4, "data") == 0) {
      sizes->data = size;
      sizes->dataOffset = at + 8;
      return true;
    }
    // Chunks are padded to even length and the size leaves the pad out. A 28-byte chunk at 12 and
    // a 16-byte one at 48 put "data" at 72 and its samples at 80.
    at += 8 + static_cast<size_t>(size) + (size & 1);
  }
  return false;
}

void ExpectHeaderTellsTheFile(const std::string& path, size_t samples) {
  const std::string bytes = ReadText(path);
  WavSizes sizes;
  ASSERT_TRUE(ReadWavSizes(bytes, &sizes)) << path;
  EXPECT_EQ(sizes.riff + 8u, bytes.size());
  EXPECT_EQ(sizes.data, samples * 2);
  EXPECT_EQ(sizes.dataOffset + sizes.data, bytes.size());
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = OpenPath(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first, so the file is closed after a short write too, and a failed flush counts
  // as failure.
  return std::fclose(file) == 0 && written;
}

} // namespace tool_test
