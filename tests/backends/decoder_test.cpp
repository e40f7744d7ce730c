// Our decoder library at the seam: the contract functions as the module calls
// them, with WAV files that both readers (libsndfile, our own WAV reader)
// must decode alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "decoder/decoder_control.h"
#include "decoder_contract.h"
#include "harness/harness.h"
#include "journal.h"
#include "wav_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kPcm = 1;
constexpr uint16_t kFloat = 3;
// The end mark is the largest 32-bit value, logged as 4294967295 in the journal test, so it also
// exceeds any buffer size. Code that loops over a returned count has to rule it out first.
constexpr uint32_t kEnd = DECODER_DATA_ERROR;

// Field offsets of the canonical 44-byte header that WavBytes() writes.
constexpr size_t kFmtSizeAt = 16;
constexpr size_t kTagAt = 20;
constexpr size_t kChannelsAt = 22;
constexpr size_t kRateAt = 24;
constexpr size_t kBlockAlignAt = 32;
constexpr size_t kBitsAt = 34;
constexpr size_t kDataSizeAt = 40;

using test_support::Put16;
using test_support::Put32;
using test_support::PutTag;
using test_support::WavBytes;
// Overwrites two bytes in place, low byte first as WAV stores its fields. The caller must keep at
// + 1 inside the vector, and bits of v above the low 16 are dropped.
void Patch16(Bytes& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Splits the value into two little-endian halves, so 2000 at offset 40 becomes D0 07 00 00. All
// four bytes must already exist.
void Patch32(Bytes& out, size_t at, uint32_t v) {
  Patch16(out, at, v & 0xFFFF);
  Patch16(out, at + 2, v >> 16);
}

// Eight-bit WAV samples are unsigned with silence at 128, so values here run from 0 to 255, unlike
// the signed helpers below.
Bytes Pcm8(std::initializer_list<int> values) { return Bytes(values.begin(), values.end()); }
// A negative value converts to uint32_t modulo 2^32, so the low 16 bits are its two's complement
// form: -1 ends up as FF FF.
Bytes Pcm16(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) Put16(out, static_cast<uint32_t>(v));
  return out;
}
// Emits the low three bytes of each value, lowest first. For example, -129 is 0xFFFFFF7F as 32
// bits and is written as 7F FF FF. Values must fit in 24 signed bits to survive.
Bytes Pcm24(std::initializer_list<int32_t> values) {
  Bytes out;
  for (int32_t v : values)
    for (int b = 0; b < 3; ++b)
      out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
  return out;
}
Bytes Pcm32(std::initializer_list<int64_t> values) {
  Bytes out;
  for (int64_t v : values) Put32(out, static_cast<uint32_t>(v));
  return out;
}
// Copies the bit pattern rather than converting the number, so NaN and the infinities reach the
// file exactly as given.
Bytes Float32(std::initializer_list<float> values) {
  Bytes out;
  for (float v : values) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Put32(out, bits);
  }
  return out;
}
// The low half of the 64-bit pattern goes first, which together with Put32 gives the eight bytes
// in little-endian order.
Bytes Float64(std::initializer_list<double> values) {
  Bytes out;
  for (double v : values) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Put32(out, static_cast<uint32_t>(bits));
    Put32(out, static_cast<uint32_t>(bits >> 32));
  }
  return out;
}
// The ramp is centred on zero: 1000 samples run from -500 to 499. Up to 65,536 samples each value
// is distinct, so a lost, repeated or shifted sample shows up in a comparison. Longer ramps wrap
// around.
Bytes Ramp16(int samples) {
  Bytes out;
  for (int i = 0; i < samples; ++i) Put16(out, static_cast<uint32_t>(i - samples / 2));
  return out;
}
// The expected side of Ramp16(). Both must keep the same formula, or each test that compares
// decoded output with a ramp fails.
std::vector<int16_t> RampSamples(int samples) {
  std::vector<int16_t> out;
  for (int i = 0; i < samples; ++i) out.push_back(static_cast<int16_t>(i - samples / 2));
  return out;
}

// The extensible form: a 40-byte fmt chunk naming the sample type by GUID.
Bytes ExtensibleWav(uint16_t subTag, uint16_t channels, uint32_t rate, uint16_t bits,
                    const Bytes& data) {
  // The sub-tag written just before these 14 bytes supplies the first two bytes of the 16-byte
  // GUID, so one table serves both PCM and float.
  static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  Bytes out;
  PutTag(out, "RIFF");
  // The RIFF size counts what follows the size field itself: 4 bytes for WAVE, 8 + 40 for the fmt
  // chunk and 8 for the data chunk's header make 60, plus the samples.
  Put32(out, static_cast<uint32_t>(60 + data.size()));
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 40);
  // This tag sends the reader to the sub-tag further on for the real sample type. The fields up to
  // the bit depth keep the layout of the plain form.
  Put16(out, 0xFFFE);
  Put16(out, channels);
  Put32(out, rate);
  // Multiplying before dividing keeps the result whole. Stereo 24-bit at 44,100 Hz gives 44100 * 2
  // * 24 / 8 = 264,600 bytes a second, and the next field gives 6 bytes a frame.
  Put32(out, rate * channels * bits / 8);
  Put16(out, channels * bits / 8);
  Put16(out, bits);
  Put16(out, 22);   // extension size
  Put16(out, bits); // valid bits
  Put32(out, 0);    // channel mask
  Put16(out, subTag);
  out.insert(out.end(), kGuidTail, kGuidTail + sizeof kGuidTail);
  PutTag(out, "data");
  Put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Gives each test a freshly reset library and owns the temporary files. The library's state is
// shared by the whole process, and tests count open streams and expect it not to be initialised,
// so nothing may carry over from one test to the next.
class DecoderTest : public ::testing::Test {
protected:
  void SetUp() override { decoder_reset(); }
  void TearDown() override {
    // Resetting comes before the removal because some tests leave streams open, and a platform may
    // refuse to delete a file that is still in use. Removal errors are ignored: the missing or
    // locked file is no test result.
    decoder_reset();
    std::error_code ignored;
    for (const std::string& path : paths_) std::filesystem::remove(path, ignored);
  }

  // Several tests hold many files at once, so they depend on TempPath() giving a new path for each
  // call. The path is recorded for TearDown(). Since paths_ has no lock, call this only from the
  // test's own thread.
  std::string File(const Bytes& bytes) {
    std::string path = test_support::TempPath("decoder.wav");
    EXPECT_TRUE(test_support::WriteBytes(path, bytes)) << path;
    paths_.push_back(path);
    return path;
  }
  // The directory stays empty, which lets the same remove() call in TearDown() delete it along
  // with the files.
  std::string Directory() {
    std::string path = test_support::TempPath("decoder.dir");
    std::filesystem::create_directory(path);
    paths_.push_back(path);
    return path;
  }

  static DECODER_HANDLE Open(const std::string& path) {
    return BASS_StreamCreateFile(0, path.c_str(), 0, 0, DECODER_STREAM_FLAGS);
  }

  // Every sample up to the end of the data, `chunk` bytes at a time.
  static std::vector<int16_t> DecodeAll(DECODER_HANDLE stream, uint32_t chunk = 4096) {
    std::vector<int16_t> samples;
    std::vector<uint8_t> buffer(chunk);
    // The cap on calls turns a stream that never reports its end into a failed comparison instead
    // of a hung test. A read that returns 0 bytes doesn't stop the loop; only the end mark does.
    for (int calls = 0; calls < 1 << 20; ++calls) {
      const uint32_t got = BASS_ChannelGetData(stream, buffer.data(), chunk);
      if (got == kEnd) break;
      EXPECT_LE(got, chunk);
      EXPECT_EQ(got % 2, 0u);
      // The expectation above records a failure but carries on, so this break is what keeps the
      // loop below from reading past the buffer.
      if (got > chunk) break;
      for (uint32_t i = 0; i + 1 < got; i += 2)
        samples.push_back(static_cast<int16_t>(buffer[i] | buffer[i + 1] << 8));
    }
    return samples;
  }

  // Makes a single read and returns whatever came. The end mark and a result of 0 bytes both give
  // an empty vector, so tests that must tell them apart call BASS_ChannelGetData() directly.
  static std::vector<int16_t> Read(DECODER_HANDLE stream, uint32_t bytes) {
    std::vector<uint8_t> buffer(bytes);
    const uint32_t got = BASS_ChannelGetData(stream, buffer.data(), bytes);
    std::vector<int16_t> samples;
    for (uint32_t i = 0; got != kEnd && i + 1 < got; i += 2)
      samples.push_back(static_cast<int16_t>(buffer[i] | buffer[i + 1] << 8));
    return samples;
  }

private:
  std::vector<std::string> paths_;
};

// Each case scales to 16 bits by the sample's full scale. In pcm24 that means dividing by 256: 128
// gives 0.5 and rounds to 1, -128 gives -0.5 and rounds to 0, -384 gives -1.5 and rounds to -1.
// Stereo -3 and 0 average to -1.5, hence -1. Float 1.0 would be 32768 and is clamped to 32767,
// while NaN becomes silence.
TEST_F(DecoderTest, ConvertsEveryWavSampleFormatToSixteenBitMono) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    Bytes file;
    std::vector<int16_t> expected;
  };
  // Full scale of an integer sample is 2^(bits-1); the result rounds half up
  // and clamps; the channels are averaged.
  const Case cases[] = {
      {"pcm8",
       WavBytes(kPcm, 1, 44100, 8, Pcm8({0, 1, 64, 127, 128, 129, 192, 255})),
       {-32768, -32512, -16384, -256, 0, 256, 16384, 32512}},
      {"pcm16",
       WavBytes(kPcm, 1, 44100, 16, Pcm16({-32768, -12345, -1, 0, 1, 32767})),
       {-32768, -12345, -1, 0, 1, 32767}},
      {"pcm24",
       WavBytes(kPcm, 1, 44100, 24,
                Pcm24({-8388608, 8388607, 4194304, 256, 128, 127, -128, -129, -384})),
       {-32768, 32767, 16384, 1, 1, 0, 0, -1, -1}},
      {"pcm32",
       WavBytes(kPcm, 1, 44100, 32,
                Pcm32({INT32_MIN, INT32_MAX, 0x40000000, 65536, 32768, -65536, -98304})),
       {-32768, 32767, 16384, 1, 1, -1, -1}},
      {"float32",
       WavBytes(
           kFloat, 1, 44100, 32,
           Float32({0.0f, 0.5f, -0.5f, 0.25f, 1.0f, -1.0f, 1.5f, -4.0f, nan, inf, -inf, 1e-6f})),
       {0, 16384, -16384, 8192, 32767, -32768, 32767, -32768, 0, 32767, -32768, 0}},
      {"float64",
       WavBytes(kFloat, 1, 44100, 64, Float64({0.25, -1.0, 2.0, 1e300, -1e300, 0.125})),
       {8192, -32768, 32767, 32767, -32768, 4096}},
      {"stereo pcm16",
       WavBytes(kPcm, 2, 44100, 16,
                Pcm16({1000, 3000, 32767, 32767, -32768, -32768, 32767, -32768, -3, 0})),
       {2000, 32767, -32768, 0, -1}},
      {"six channels pcm16",
       WavBytes(kPcm, 6, 44100, 16,
                Pcm16({100, 200, 300, 400, 500, 600, -600, -600, -600, -600, -600, -600})),
       {350, -600}},
      {"stereo float32",
       WavBytes(kFloat, 2, 44100, 32, Float32({1.0f, 1.0f, 1.0f, -1.0f, 0.75f, 0.25f, 4.0f, 4.0f})),
       {32767, 0, 16384, 32767}},
      {"extensible stereo pcm24",
       ExtensibleWav(kPcm, 2, 44100, 24, Pcm24({8388607, 8388607, 65536, 196608})),
       {32767, 512}},
      {"extensible float32",
       ExtensibleWav(kFloat, 1, 44100, 32, Float32({0.5f, -0.25f})),
       {16384, -8192}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DECODER_HANDLE stream = Open(File(c.file));
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(DecodeAll(stream), c.expected);
    EXPECT_EQ(BASS_StreamFree(stream), 1);
  }
}

TEST_F(DecoderTest, InfoRecordCarriesTheFileRateAndNothingBeyondIt) {
  for (uint32_t rate : {8000u, 22050u, 44100u, 48000u, 96000u, 192000u}) {
    SCOPED_TRACE(rate);
    const DECODER_HANDLE stream = Open(File(WavBytes(kPcm, 2, rate, 16, Pcm16({1, 2, 3, 4}))));
    ASSERT_NE(stream, 0u);
    // The buffer starts as zeros so that anything the library writes beyond its record stands out
    // in the loop at the end.
    unsigned char info[DECODER_CHANNEL_INFO_BYTES] = {};
    EXPECT_EQ(BASS_ChannelGetInfo(stream, info), 1);
    // Reads the rate from the first four bytes without going through the struct, which pins its
    // place in the record even if the struct's declaration were changed.
    uint32_t first;
    std::memcpy(&first, info, sizeof first);
    EXPECT_EQ(first, rate);
    DECODER_STREAM_INFO record;
    std::memcpy(&record, info, sizeof record);
    // The stream reports what it delivers, mono 16-bit, and keeps the file's own two channels in a
    // separate field.
    EXPECT_EQ(record.channels, 1u);
    EXPECT_EQ(record.bits, 16u);
    EXPECT_EQ(record.sourceChannels, 2u);
    for (size_t i = sizeof(DECODER_STREAM_INFO); i < sizeof info; ++i)
      ASSERT_EQ(info[i], 0) << "byte " << i;
  }
}

TEST_F(DecoderTest, DeliversWholeSamplesWhileActiveThenEnds) {
  const DECODER_HANDLE stream = Open(File(WavBytes(kPcm, 1, 44100, 16, Ramp16(1000))));
  ASSERT_NE(stream, 0u);
  std::vector<int16_t> samples;
  // An odd size on purpose: only 332 of the 333 bytes can hold whole samples. Six reads take 166
  // samples each, 996 in all, and the seventh returns the last 4 samples as 8 bytes.
  uint8_t buffer[333];
  while (samples.size() < 1000) {
    ASSERT_EQ(BASS_ChannelIsActive(stream), DECODER_ACTIVE_PLAYING);
    const uint32_t got = BASS_ChannelGetData(stream, buffer, sizeof buffer);
    ASSERT_EQ(got, std::min<uint32_t>(332, static_cast<uint32_t>(2 * (1000 - samples.size()))));
    for (uint32_t i = 0; i < got; i += 2)
      samples.push_back(static_cast<int16_t>(buffer[i] | buffer[i + 1] << 8));
  }
  EXPECT_EQ(samples, RampSamples(1000));
  // The last sample went out: inactive at once, and every later read ends.
  EXPECT_EQ(BASS_ChannelIsActive(stream), 0u);
  EXPECT_EQ(BASS_ChannelGetData(stream, buffer, sizeof buffer), kEnd);
  EXPECT_EQ(BASS_ChannelGetData(stream, buffer, sizeof buffer), kEnd);
  EXPECT_EQ(BASS_ChannelIsActive(stream), 0u);
}

TEST_F(DecoderTest, ReadsTooShortForASampleGiveNothingAndConsumeNothing) {
  const DECODER_HANDLE stream = Open(File(WavBytes(kPcm, 1, 44100, 16, Pcm16({7, 8}))));
  ASSERT_NE(stream, 0u);
  uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // While data remains, a read of 0 or 1 bytes succeeds with nothing and leaves the buffer alone.
  // A null buffer is an error instead, and the read of 7 and 8 afterwards shows that none of these
  // calls moved the position.
  EXPECT_EQ(BASS_ChannelGetData(stream, buffer, 0), 0u);
  EXPECT_EQ(BASS_ChannelGetData(stream, buffer, 1), 0u);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(BASS_ChannelGetData(stream, nullptr, 4), kEnd);
  EXPECT_EQ(Read(stream, 4), (std::vector<int16_t>{7, 8}));
  // The same one-byte request now reports the end, so being at the end takes precedence over the
  // request being too short.
  EXPECT_EQ(BASS_ChannelGetData(stream, buffer, 1), kEnd);
}

TEST_F(DecoderTest, SetPositionRewindsToByteZero) {
  const DECODER_HANDLE stream = Open(File(WavBytes(kPcm, 1, 44100, 16, Ramp16(5000))));
  ASSERT_NE(stream, 0u);
  // Moves 300 samples into the file first, so that the rewind below has something to undo.
  EXPECT_EQ(Read(stream, 600).size(), 300u);
  EXPECT_EQ(BASS_ChannelSetPosition(stream, 0, DECODER_POSITION_BYTES), 1);
  EXPECT_EQ(DecodeAll(stream, 1000), RampSamples(5000));
  // After the end, a rewind makes the stream active again.
  EXPECT_EQ(BASS_ChannelIsActive(stream), 0u);
  EXPECT_EQ(BASS_ChannelSetPosition(stream, 0, DECODER_POSITION_BYTES), 1);
  EXPECT_EQ(BASS_ChannelIsActive(stream), DECODER_ACTIVE_PLAYING);
  EXPECT_EQ(DecodeAll(stream, 512), RampSamples(5000));
  // A byte position names the sample it falls in.
  EXPECT_EQ(BASS_ChannelSetPosition(stream, 201, DECODER_POSITION_BYTES), 1);
  EXPECT_EQ(Read(stream, 2), std::vector<int16_t>{static_cast<int16_t>(100 - 2500)});
  EXPECT_EQ(BASS_ChannelSetPosition(stream, 0, 1), 0) << "modes other than bytes";
}

TEST_F(DecoderTest, BadFilesGiveNoStreamOrACleanEnd) {
  const Bytes good = WavBytes(kPcm, 1, 44100, 16, Ramp16(10));
  // Each damaged file is a copy of the good one with a single header field changed, so a refusal
  // can be put down to that field.
  auto patched = [&](size_t at, uint32_t value, int width) {
    Bytes b = good;
    if (width == 16)
      Patch16(b, at, value);
    else
      Patch32(b, at, value);
    return b;
  };
  // Swaps the chunks of the good file: bytes 0 to 11 are the RIFF header, 12 to 35 the fmt chunk
  // and 36 onwards the data chunk. The data then comes before the format that describes it.
  Bytes dataFirst;
  PutTag(dataFirst, "RIFF");
  Put32(dataFirst, 0);
  PutTag(dataFirst, "WAVE");
  dataFirst.insert(dataFirst.end(), good.begin() + 36, good.end());
  dataFirst.insert(dataFirst.end(), good.begin() + 12, good.begin() + 36);

  constexpr int kRefused = -1;
  struct Case {
    const char* name;
    std::string path;
    int maxSamples; // kRefused: the handle must be 0
  };
  const std::string text = "this is not audio, only a few words of text\n";
  const Case cases[] = {
      {"missing", test_support::TempPath("missing.wav"), kRefused},
      {"directory", Directory(), kRefused},
      {"empty", File({}), kRefused},
      {"text", File(Bytes(text.begin(), text.end())), kRefused},
      {"RIFF alone", File(Bytes(good.begin(), good.begin() + 4)), kRefused},
      {"no chunks", File(Bytes(good.begin(), good.begin() + 12)), kRefused},
      {"cut in fmt", File(Bytes(good.begin(), good.begin() + 30)), kRefused},
      {"zero channels", File(patched(kChannelsAt, 0, 16)), kRefused},
      {"2000 channels", File(patched(kChannelsAt, 2000, 16)), kRefused},
      {"rate 0", File(patched(kRateAt, 0, 32)), kRefused},
      {"rate below range", File(patched(kRateAt, DECODER_RATE_MIN - 1, 32)), kRefused},
      {"rate above range", File(patched(kRateAt, DECODER_RATE_MAX + 1, 32)), kRefused},
      {"rate 4e9", File(patched(kRateAt, 4000000000u, 32)), kRefused},
      {"unknown format", File(patched(kTagAt, 0x1234, 16)), kRefused},
      // Lies a reader may see through: at most the samples really there.
      {"12-bit samples", File(patched(kBitsAt, 12, 16)), 10},
      {"block align 3", File(patched(kBlockAlignAt, 3, 16)), 10},
      {"fmt size 2^32-16", File(patched(kFmtSizeAt, 0xFFFFFFF0u, 32)), 10},
      {"data before fmt", File(dataFirst), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DECODER_HANDLE stream = Open(c.path);
    if (c.maxSamples == kRefused) {
      EXPECT_EQ(stream, 0u);
      continue;
    }
    // For these files a refusal is as acceptable as a stream, because the two readers may differ
    // in what they tolerate. If a stream does open, it must not invent samples and must end in the
    // normal way.
    if (stream == 0) continue;
    EXPECT_LE(DecodeAll(stream).size(), static_cast<size_t>(c.maxSamples));
    EXPECT_EQ(BASS_ChannelIsActive(stream), 0u);
    EXPECT_EQ(Read(stream, 8).size(), 0u);
    EXPECT_EQ(BASS_StreamFree(stream), 1);
  }
  // Refused files must leave no stream registered, and the accepted ones were freed in the loop.
  EXPECT_EQ(decoder_open_streams(), 0);
}

TEST_F(DecoderTest, DataShorterThanItsHeaderSaysEndsWithTheLastWholeSample) {
  // The good file holds 20 bytes of data. The variants declare 2000, declare the largest 32-bit
  // size, or add one byte and declare 21, and each must still yield exactly ten samples.
  const Bytes good = WavBytes(kPcm, 1, 44100, 16, Ramp16(10));
  Bytes longer = good;
  Patch32(longer, kDataSizeAt, 2000);
  Bytes streamed = good;
  Patch32(streamed, kDataSizeAt, 0xFFFFFFFFu);
  Bytes halfSample = good;
  halfSample.push_back(0x7F);
  Patch32(halfSample, kDataSizeAt, 21);
  for (const Bytes* file : {&longer, &streamed, &halfSample}) {
    SCOPED_TRACE(file == &longer     ? "2000 bytes declared"
                 : file == &streamed ? "size unknown"
                                     : "half a sample");
    const DECODER_HANDLE stream = Open(File(*file));
    ASSERT_NE(stream, 0u);
    // Six bytes a call give three samples at a time and leave one for the last read, so the true
    // end of the data falls inside a request.
    EXPECT_EQ(DecodeAll(stream, 6), RampSamples(10));
    EXPECT_EQ(BASS_ChannelIsActive(stream), 0u);
  }
}

TEST_F(DecoderTest, RefusesWhatItCannotDeliver) {
  const std::string path = File(WavBytes(kPcm, 1, 44100, 16, Ramp16(10)));
  const Bytes bytes = WavBytes(kPcm, 1, 44100, 16, Ramp16(10));
  // A first argument of 1 marks the source as a memory buffer, with its length in the fourth
  // argument. Only files named by path are accepted.
  EXPECT_EQ(BASS_StreamCreateFile(1, bytes.data(), 0, bytes.size(), DECODER_STREAM_FLAGS), 0u)
      << "in memory";
  EXPECT_EQ(BASS_StreamCreateFile(0, nullptr, 0, 0, DECODER_STREAM_FLAGS), 0u);
  EXPECT_EQ(BASS_StreamCreateFile(0, path.c_str(), 4, 0, DECODER_STREAM_FLAGS), 0u) << "offset";
  // The accepted flags are 0x200012. Dropping 0x200000 or 0x2 changes what the caller would
  // receive and is refused, while dropping 0x10 in the last check still gives a stream.
  EXPECT_EQ(BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0x12), 0u) << "a stream to play";
  EXPECT_EQ(BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0x200010), 0u) << "all channels";
  EXPECT_EQ(BASS_StreamCreateFile(0, path.c_str(), 0, 0, DECODER_STREAM_FLAGS | 0x100), 0u)
      << "float samples";
  EXPECT_NE(BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0x200002), 0u) << "software is implied";
}

TEST_F(DecoderTest, UnknownAndStaleHandlesAreHarmless) {
  const std::string path = File(WavBytes(kPcm, 1, 44100, 16, Ramp16(10)));
  const DECODER_HANDLE first = Open(path);
  const DECODER_HANDLE second = Open(path);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(decoder_open_streams(), 2);
  // BASS_Free() returns 0 because BASS_Init() was never called, yet it still closes both streams.
  // The return value reports the initialised state, not whether streams were ended.
  EXPECT_EQ(BASS_Free(), 0) << "never initialised";
  EXPECT_EQ(decoder_open_streams(), 0);

  unsigned char info[DECODER_CHANNEL_INFO_BYTES] = {};
  uint8_t buffer[8];
  // Covers handles that were closed, the null handle, one not given out yet and the largest value.
  // Each call has to return its own failure value for them.
  for (DECODER_HANDLE stale : {first, second, 0u, second + 1000, 0xFFFFFFFFu}) {
    SCOPED_TRACE(stale);
    EXPECT_EQ(BASS_StreamFree(stale), 0);
    EXPECT_EQ(BASS_ChannelSetPosition(stale, 0, DECODER_POSITION_BYTES), 0);
    EXPECT_EQ(BASS_ChannelGetInfo(stale, info), 0);
    EXPECT_EQ(BASS_ChannelIsActive(stale), 0u);
    EXPECT_EQ(BASS_ChannelGetData(stale, buffer, sizeof buffer), kEnd);
  }
  // A failed BASS_ChannelGetInfo() must leave the caller's record as it was.
  EXPECT_EQ(std::count(std::begin(info), std::end(info), 0),
            static_cast<std::ptrdiff_t>(sizeof info));

  // Handles are never given out again, not even across a reset.
  const DECODER_HANDLE third = Open(path);
  // Handles grow from one stream to the next, so a stale one can't come to name a newer stream.
  // The counter must therefore survive decoder_reset(), as the last check demands.
  EXPECT_GT(third, second);
  EXPECT_EQ(BASS_StreamFree(third), 1);
  EXPECT_EQ(BASS_StreamFree(third), 0);
  decoder_reset();
  EXPECT_GT(Open(path), third);
}

TEST_F(DecoderTest, StreamsDecodeWithoutInitAndFreeEndsThemAll) {
  const std::string path = File(WavBytes(kPcm, 1, 44100, 16, Ramp16(10)));
  EXPECT_EQ(decoder_initialised(), 0);
  const DECODER_HANDLE before = Open(path);
  EXPECT_EQ(DecodeAll(before), RampSamples(10));

  EXPECT_EQ(BASS_SetConfig(DECODER_CONFIG_UPDATE_PERIOD, 0), 1);
  EXPECT_EQ(BASS_Init(0, 44100, DECODER_INIT_MONO, nullptr, nullptr), 1);
  EXPECT_EQ(decoder_initialised(), 1);
  EXPECT_EQ(BASS_Init(0, 44100, DECODER_INIT_MONO, nullptr, nullptr), 0) << "already initialised";
  const DECODER_HANDLE during = Open(path);
  // The first stream has been read to its end but still counts as open, since only a free closes
  // it.
  EXPECT_EQ(decoder_open_streams(), 2);

  EXPECT_EQ(BASS_Free(), 1);
  EXPECT_EQ(decoder_initialised(), 0);
  EXPECT_EQ(decoder_open_streams(), 0);
  EXPECT_EQ(BASS_ChannelIsActive(during), 0u);
  EXPECT_EQ(BASS_StreamFree(before), 0);
  EXPECT_EQ(BASS_StreamFree(during), 0);
  EXPECT_EQ(BASS_Free(), 0);
  // The library stays initialised here. TearDown() resets it, which the check for 0 at the top of
  // this test relies on when tests share a process.
  EXPECT_EQ(BASS_Init(3, 48000, 0, nullptr, nullptr), 1) << "any device after a Free";
}

TEST_F(DecoderTest, JournalsEveryCallAfterItRuns) {
  test_support::ClearJournal();
  const std::string path = File(WavBytes(kPcm, 1, 44100, 16, Pcm16({1, 2, 3, 4})));
  BASS_SetConfig(DECODER_CONFIG_UPDATE_PERIOD, 0);
  BASS_Init(0, 44100, DECODER_INIT_MONO, nullptr, nullptr);
  const DECODER_HANDLE stream = Open(path);
  ASSERT_NE(stream, 0u);
  BASS_ChannelSetPosition(stream, 0, DECODER_POSITION_BYTES);
  unsigned char info[DECODER_CHANNEL_INFO_BYTES] = {};
  BASS_ChannelGetInfo(stream, info);
  BASS_ChannelIsActive(stream);
  uint8_t buffer[8];
  BASS_ChannelGetData(stream, buffer, 8);
  // The four samples fill exactly the first 8-byte read, so this one finds the end and logs the
  // end mark.
  BASS_ChannelGetData(stream, buffer, 8);
  BASS_ChannelIsActive(stream);
  BASS_StreamFree(stream);
  BASS_Free();
  BASS_StreamFree(stream);
  BASS_StreamCreateFile(1, buffer, 0, 8, DECODER_STREAM_FLAGS);

  const std::string h = std::to_string(stream);
  // The comparison is exact in content and order, so a library call added above needs its own line
  // here. Results are part of each line, which is why a call can be logged only after it has run.
  // A file source is logged by its path, a memory source only as ptr.
  const std::vector<std::string> expected = {
      "BASS_SetConfig(1, 0) = 1",
      "BASS_Init(0, 44100, 2, null, null) = 1",
      "BASS_StreamCreateFile(0, \"" + path + "\", 0, 0, 2097170) = " + h,
      "BASS_ChannelSetPosition(" + h + ", 0, 0) = 1",
      "BASS_ChannelGetInfo(" + h + ", ptr) = 1",
      "BASS_ChannelIsActive(" + h + ") = 1",
      "BASS_ChannelGetData(" + h + ", ptr, 8) = 8",
      "BASS_ChannelGetData(" + h + ", ptr, 8) = 4294967295",
      "BASS_ChannelIsActive(" + h + ") = 0",
      "BASS_StreamFree(" + h + ") = 1",
      "BASS_Free() = 1",
      "BASS_StreamFree(" + h + ") = 0",
      "BASS_StreamCreateFile(1, ptr, 0, 8, 2097170) = 0",
  };
  EXPECT_EQ(test_support::JournalLines(), expected);
}

TEST_F(DecoderTest, ScriptedFailuresFailAsTheCallFailsAndChangeNothing) {
  const std::string path = File(WavBytes(kPcm, 1, 44100, 16, Pcm16({0, 1, 2, 3, 4, 5, 6, 7})));
  harness_fault_set("BASS_StreamCreateFile", 0, 1);
  EXPECT_EQ(Open(path), 0u);
  EXPECT_EQ(decoder_open_streams(), 0);
  const DECODER_HANDLE stream = Open(path);
  ASSERT_NE(stream, 0u);

  // The first number is how many calls to let through and the second how many to fail after that:
  // 1, 1 passes the next read, fails the one after it, and then the fault is used up.
  harness_fault_set("BASS_ChannelGetData", 1, 1);
  EXPECT_EQ(Read(stream, 4), (std::vector<int16_t>{0, 1}));
  uint8_t buffer[4];
  EXPECT_EQ(BASS_ChannelGetData(stream, buffer, 4), kEnd);
  EXPECT_EQ(Read(stream, 4), (std::vector<int16_t>{2, 3})) << "the failed call consumed nothing";

  harness_fault_set("BASS_ChannelSetPosition", 0, 1);
  EXPECT_EQ(BASS_ChannelSetPosition(stream, 0, DECODER_POSITION_BYTES), 0);
  EXPECT_EQ(Read(stream, 2), std::vector<int16_t>{4}) << "no rewind";

  harness_fault_set("BASS_ChannelIsActive", 0, 1);
  EXPECT_EQ(BASS_ChannelIsActive(stream), 0u);
  // The scripted 0 said nothing about the stream itself, which still has samples left.
  EXPECT_EQ(BASS_ChannelIsActive(stream), DECODER_ACTIVE_PLAYING);

  harness_fault_set("BASS_ChannelGetInfo", 0, 1);
  unsigned char info[DECODER_CHANNEL_INFO_BYTES] = {};
  EXPECT_EQ(BASS_ChannelGetInfo(stream, info), 0);
  EXPECT_EQ(info[0], 0);

  harness_fault_set("BASS_StreamFree", 0, 1);
  EXPECT_EQ(BASS_StreamFree(stream), 0);
  EXPECT_EQ(decoder_open_streams(), 1);

  harness_fault_set("BASS_Init", 0, 1);
  EXPECT_EQ(BASS_Init(0, 44100, DECODER_INIT_MONO, nullptr, nullptr), 0);
  EXPECT_EQ(decoder_initialised(), 0);
  harness_fault_set("BASS_SetConfig", 0, 1);
  EXPECT_EQ(BASS_SetConfig(DECODER_CONFIG_UPDATE_PERIOD, 0), 0);
  // Without BASS_Init() a real BASS_Free() returns 0 too, so the return value can't show that the
  // fault took effect. The stream still being open does.
  harness_fault_set("BASS_Free", 0, 1);
  EXPECT_EQ(BASS_Free(), 0);
  EXPECT_EQ(decoder_open_streams(), 1);
  EXPECT_EQ(Read(stream, 6), (std::vector<int16_t>{5, 6, 7}));
}

TEST_F(DecoderTest, StreamsDecodeOnSeveralThreadsWhileOthersOpenAndClose) {
  constexpr int kThreads = 4;
  constexpr int kSamples = 40000;
  std::vector<std::string> paths;
  // Each file has its own slope, so samples that strayed between streams would show. The products
  // pass 16 bits, up to 39999 * 4 = 159,996, and the cast in the final check wraps them the same
  // way.
  for (int t = 0; t < kThreads; ++t) {
    Bytes data;
    for (int i = 0; i < kSamples; ++i) Put16(data, static_cast<uint32_t>(i * (t + 1)));
    paths.push_back(File(WavBytes(kPcm, 1, 44100, 16, data)));
  }
  // Sized before any thread starts and not resized afterwards. Each reader appends only to its own
  // element, so no lock is needed, and the results are looked at only after the joins.
  std::vector<std::vector<int16_t>> results(kThreads);
  std::vector<std::thread> readers;
  for (int t = 0; t < kThreads; ++t) {
    // The loop variable is captured by value because it changes while the threads run; the vectors
    // are shared by reference and outlive them.
    readers.emplace_back([&, t] {
      const DECODER_HANDLE stream = Open(paths[t]);
      std::vector<uint8_t> buffer(512);
      // If the open failed, handle 0 counts as inactive, the loop is skipped and the sample count
      // below reports it.
      while (BASS_ChannelIsActive(stream) == DECODER_ACTIVE_PLAYING) {
        const uint32_t got = BASS_ChannelGetData(stream, buffer.data(), 512);
        for (uint32_t i = 0; got != kEnd && i < got; i += 2)
          results[t].push_back(static_cast<int16_t>(buffer[i] | buffer[i + 1] << 8));
      }
      BASS_StreamFree(stream);
    });
  }
  // Opens and frees streams on the same files from this thread, so that the library's set of
  // streams keeps changing while the readers look up theirs.
  for (int i = 0; i < 50; ++i) BASS_StreamFree(Open(paths[i % kThreads]));
  for (std::thread& reader : readers) reader.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(results[t].size(), static_cast<size_t>(kSamples)) << "thread " << t;
    for (int i = 0; i < kSamples; ++i)
      ASSERT_EQ(results[t][i], static_cast<int16_t>(i * (t + 1)))
          << "thread " << t << " sample " << i;
  }
  EXPECT_EQ(decoder_open_streams(), 0);
}

TEST_F(DecoderTest, FreeWhileAnotherThreadReadsEndsThatStreamCleanly) {
  // As stereo this makes 200,000 mono samples, or 400,000 bytes, which takes the reader over 1,500
  // reads of 256 bytes. That leaves plenty to read when the free arrives.
  const DECODER_HANDLE stream = Open(File(WavBytes(kPcm, 2, 44100, 16, Ramp16(400000))));
  ASSERT_NE(stream, 0u);
  std::atomic<int> reads{0};
  std::atomic<bool> ended{false};
  std::thread reader([&] {
    uint8_t buffer[256];
    while (BASS_ChannelGetData(stream, buffer, sizeof buffer) != kEnd) ++reads;
    ended = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits until the reader is well under way, so the free meets a stream in use. The deadline and
  // the ended flag keep a stalled or early-finished reader from blocking the test here.
  while (reads < 10 && !ended && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  // Only non-fatal checks may stand between starting the thread and joining it: an early return
  // would destroy a joinable std::thread and terminate the process.
  EXPECT_EQ(BASS_Free(), 0);
  reader.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(decoder_open_streams(), 0);
  EXPECT_EQ(BASS_ChannelIsActive(stream), 0u);
}

} // namespace
