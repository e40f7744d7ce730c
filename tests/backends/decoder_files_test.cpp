// Our decoder library with files beyond the WAV cases of decoder_test.cpp: a
// FLAC file written here, and the inputs kept in
// tests/backends/fixtures/decoder (format seeds of the fuzz target and what
// it found), which the build copies into bin/fixtures/decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "decoder/decoder_control.h"
#include "decoder_contract.h"
#include "wav_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kFixtures[] = "fixtures/decoder";
constexpr uint32_t kEnd = DECODER_DATA_ERROR;

bool ReadsCompressedFormats() { return std::string(decoder_reader()) == "libsndfile"; }

DECODER_HANDLE Open(const std::string& path) {
  return BASS_StreamCreateFile(0, path.c_str(), 0, 0, DECODER_STREAM_FLAGS);
}

uint32_t Rate(DECODER_HANDLE stream) {
  unsigned char info[DECODER_CHANNEL_INFO_BYTES] = {};
  EXPECT_EQ(BASS_ChannelGetInfo(stream, info), 1);
  uint32_t rate;
  std::memcpy(&rate, info, sizeof rate);
  return rate;
}

// Every sample up to the end of the data, with a generous bound on the calls.
std::vector<int16_t> DecodeAll(DECODER_HANDLE stream) {
  std::vector<int16_t> samples;
  uint8_t buffer[2048];
  for (int calls = 0; calls < 1 << 16; ++calls) {
    const uint32_t got = BASS_ChannelGetData(stream, buffer, sizeof buffer);
    if (got == kEnd) break;
    EXPECT_TRUE(got > 0 && got <= sizeof buffer && got % 2 == 0) << got;
    if (got > sizeof buffer) break;
    for (uint32_t i = 0; i + 1 < got; i += 2)
      samples.push_back(static_cast<int16_t>(buffer[i] | buffer[i + 1] << 8));
  }
  return samples;
}

uint8_t Crc8(const Bytes& bytes) {
  uint8_t crc = 0;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

uint16_t Crc16(const Bytes& bytes) {
  uint16_t crc = 0;
  for (uint8_t byte : bytes) {
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
  }
  return crc;
}

// `bytes` (at most 8) bytes of `value`, the most significant first.
void PutBig(Bytes& out, uint64_t value, int bytes) {
  for (int b = bytes - 1; b >= 0; --b) out.push_back(static_cast<uint8_t>(value >> (8 * b)));
}

// A 48 kHz FLAC file of 16-bit samples: one frame of verbatim subframes, so
// it is lossless by construction and needs no encoder. `channels` holds the
// samples of each channel, 16 to 65535 of them.
Bytes Flac48k(const std::vector<std::vector<int16_t>>& channels) {
  const uint64_t frames = channels[0].size();
  Bytes out = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34}; // the last metadata block: STREAMINFO, 34 bytes
  PutBig(out, frames, 2);                           // smallest block
  PutBig(out, frames, 2);                           // largest block
  PutBig(out, 0, 6);                                // frame sizes unknown
  PutBig(out,
         uint64_t{48000} << 44 | uint64_t(channels.size() - 1) << 41 | uint64_t{15} << 36 | frames,
         8);
  out.insert(out.end(), 16, 0); // no MD5
  Bytes frame = {
      0xFF, 0xF8,
      0x7A, // block size in 16 bits after the header; 48 kHz
      static_cast<uint8_t>((channels.size() - 1) << 4 | 4 << 1), // independent channels; 16 bits
      0x00};                                                     // frame number 0
  PutBig(frame, frames - 1, 2);
  frame.push_back(Crc8(frame));
  for (const std::vector<int16_t>& samples : channels) {
    frame.push_back(0x02); // verbatim subframe
    for (int16_t s : samples) PutBig(frame, static_cast<uint16_t>(s), 2);
  }
  PutBig(frame, Crc16(frame), 2);
  out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

class DecoderFilesTest : public ::testing::Test {
protected:
  void SetUp() override { decoder_reset(); }
  void TearDown() override {
    decoder_reset();
    for (const std::string& path : paths_) std::remove(path.c_str());
  }
  std::string File(const Bytes& bytes, const std::string& stem) {
    std::string path = test_support::TempPath(stem);
    EXPECT_TRUE(test_support::WriteBytes(path, bytes)) << path;
    paths_.push_back(path);
    return path;
  }

private:
  std::vector<std::string> paths_;
};

TEST_F(DecoderFilesTest, FlacDecodesLosslesslyToTheMonoMix) {
  if (!ReadsCompressedFormats()) GTEST_SKIP() << "this build reads WAV only";
  std::vector<int16_t> left, right, mono;
  for (int i = 0; i < 64; ++i) {
    left.push_back(static_cast<int16_t>(200 * i - 6400));
    right.push_back(static_cast<int16_t>(100 * i));
    mono.push_back(static_cast<int16_t>(150 * i - 3200));
  }
  const DECODER_HANDLE stream = Open(File(Flac48k({left, right}), "decoder.flac"));
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(Rate(stream), 48000u);
  EXPECT_EQ(DecodeAll(stream), mono);
  EXPECT_EQ(BASS_ChannelIsActive(stream), 0u);
  EXPECT_EQ(BASS_ChannelSetPosition(stream, 0, DECODER_POSITION_BYTES), 1);
  EXPECT_EQ(DecodeAll(stream), mono);
}

// Seeds: a 440 Hz sine at half of full scale, in every channel.
TEST_F(DecoderFilesTest, LossyFilesDecodeAtTheirRateAndLevelAndRewindExactly) {
  if (!ReadsCompressedFormats()) GTEST_SKIP() << "this build reads WAV only";
  struct Case {
    const char* file;
    uint32_t rate;
    size_t samples;
  };
  const Case cases[] = {
      {"tone_vorbis_44100_stereo.ogg", 44100, 11025},
      {"tone_opus_48000_mono.opus", 48000, 12000},
      {"tone_mp3_44100_mono.mp3", 44100, 11025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const DECODER_HANDLE stream = Open(std::string(kFixtures) + "/" + c.file);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(Rate(stream), c.rate);
    const std::vector<int16_t> samples = DecodeAll(stream);
    EXPECT_GE(samples.size(), c.samples * 9 / 10);
    EXPECT_LE(samples.size(), c.samples * 12 / 10);
    double power = 0;
    for (int16_t s : samples) power += static_cast<double>(s) * s;
    const double rms = std::sqrt(power / static_cast<double>(samples.size()));
    EXPECT_NEAR(rms, 0.5 * 32768 / std::sqrt(2.0), 0.1 * 11585);
    EXPECT_EQ(BASS_ChannelSetPosition(stream, 0, DECODER_POSITION_BYTES), 1);
    EXPECT_EQ(DecodeAll(stream), samples) << "a rewind gives the samples of the first pass";
  }
}

TEST_F(DecoderFilesTest, EveryKeptInputIsRefusedOrDecodesToACleanEndTwice) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(kFixtures))
    if (entry.is_regular_file()) files.push_back(entry.path());
  ASSERT_FALSE(files.empty()) << "no fixtures in bin/" << kFixtures;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    const DECODER_HANDLE stream = Open(file.string());
    // The seeds are good files: each reader opens those of its formats.
    const bool seed = file.filename().string().rfind("tone_", 0) == 0;
    if (seed && (ReadsCompressedFormats() || file.extension() == ".wav")) {
      EXPECT_NE(stream, 0u);
    }
    if (stream == 0) continue;
    const uint32_t rate = Rate(stream);
    EXPECT_GE(rate, DECODER_RATE_MIN);
    EXPECT_LE(rate, DECODER_RATE_MAX);
    const std::vector<int16_t> first = DecodeAll(stream);
    EXPECT_EQ(BASS_ChannelIsActive(stream), 0u);
    uint8_t buffer[8];
    EXPECT_EQ(BASS_ChannelGetData(stream, buffer, sizeof buffer), kEnd);
    EXPECT_EQ(BASS_ChannelSetPosition(stream, 0, DECODER_POSITION_BYTES), 1);
    EXPECT_EQ(DecodeAll(stream), first);
    EXPECT_EQ(BASS_StreamFree(stream), 1);
  }
  EXPECT_EQ(decoder_open_streams(), 0);
}

} // namespace
