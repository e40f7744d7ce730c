// iomhost's WAV writer at its size limit: on Windows a recording ends there
// with its file complete; on Linux the file turns RF64 there. The limit is
// lowered to a few bytes so that it is reached without writing 4 GiB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/wav_file_writer.h"
#include "tool_fixtures.h"
#include "tool_runner.h"
#include "wav_file.h"

namespace {

using iomhost::WavFileWriter;
using iomhost::WavGrowth;
constexpr WavGrowth kEnds = WavGrowth::kEndsAtLimit;

std::vector<int16_t> Ramp(size_t count, int16_t from) {
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i)
    samples[i] = static_cast<int16_t>(from + static_cast<int16_t>(i));
  return samples;
}

TEST(WavFileWriter, TheLimitIsWholeSamplesWithinTheHeaderFields) {
  EXPECT_EQ(WavFileWriter(kEnds, 101).SampleLimit(), 50u);
  EXPECT_EQ(WavFileWriter(kEnds, 100).SampleLimit(), 50u);
  // RIFF's size field counts 36 header bytes besides the data.
  EXPECT_EQ(WavFileWriter::kMaxDataBytes, 0xFFFFFFFFu - 37);
  EXPECT_EQ(WavFileWriter().SampleLimit(), WavFileWriter::kMaxDataBytes / 2);
  EXPECT_EQ(WavFileWriter(kEnds, 0xFFFFFFFFu).SampleLimit(), WavFileWriter::kMaxDataBytes / 2);
  // The room for RF64's ds64 chunk: 36 more header bytes; and no end.
  EXPECT_EQ(WavFileWriter::kMaxPlainDataBytes, 0xFFFFFFFFu - 73);
  EXPECT_EQ(WavFileWriter(WavGrowth::kTurnsRf64).SampleLimit(), 0u);
}

uint64_t Le64(const std::string& bytes, size_t at) {
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i)
    value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

// A plain PCM WAV (tag 1) with a JUNK chunk in ds64's place, every reader's;
// past the limit the same file is RF64 whose ds64 tells the sizes.
TEST(WavFileWriter, TurnsRf64InPlacePastItsLimit) {
  tool_test::TempFile file("grows.wav");
  WavFileWriter writer(WavGrowth::kTurnsRf64, 100);
  ASSERT_TRUE(writer.Create(file.Path(), 44100));
  ASSERT_TRUE(writer.Write(Ramp(50, 0).data(), 50));
  tool_test::ExpectHeaderTellsTheFile(file.Path(), 50);
  std::string bytes = tool_test::ReadText(file.Path());
  ASSERT_EQ(bytes.size(), 80u + 100u);
  EXPECT_EQ(bytes.substr(12, 4), "JUNK");
  EXPECT_EQ(bytes.substr(48, 4), "fmt ");
  EXPECT_EQ(static_cast<uint8_t>(bytes[56]), 1u); // WAVE_FORMAT_PCM
  EXPECT_EQ(static_cast<uint8_t>(bytes[57]), 0u);
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  ASSERT_TRUE(test_support::ReadWav16(file.Path(), &rate, &channels, &samples));
  EXPECT_EQ(samples, Ramp(50, 0));

  ASSERT_TRUE(writer.Write(Ramp(10, 50).data(), 10));
  EXPECT_TRUE(writer.Close());
  bytes = tool_test::ReadText(file.Path());
  ASSERT_EQ(bytes.size(), 80u + 120u);
  EXPECT_EQ(bytes.substr(0, 4), "RF64");
  EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\xff'));
  EXPECT_EQ(bytes.substr(12, 4), "ds64");
  EXPECT_EQ(Le64(bytes, 20), 80u + 120u - 8u); // the RIFF size
  EXPECT_EQ(Le64(bytes, 28), 120u);            // the data size
  EXPECT_EQ(Le64(bytes, 36), 60u);             // the sample count
  EXPECT_EQ(bytes.substr(72, 8), std::string("data") + std::string(4, '\xff'));
}

TEST(WavFileWriter, StopsAtItsLimitWithTheFileComplete) {
  tool_test::TempFile file("limit.wav");
  WavFileWriter writer(kEnds, 100);
  ASSERT_TRUE(writer.Create(file.Path(), 44100));
  tool_test::ExpectHeaderTellsTheFile(file.Path(), 0);
  ASSERT_TRUE(writer.Write(Ramp(30, 0).data(), 30));
  tool_test::ExpectHeaderTellsTheFile(file.Path(), 30);
  // Samples past the limit are refused whole; what fits still goes in.
  EXPECT_FALSE(writer.Write(Ramp(30, 30).data(), 30));
  tool_test::ExpectHeaderTellsTheFile(file.Path(), 30);
  ASSERT_TRUE(writer.Write(Ramp(20, 30).data(), 20));
  EXPECT_FALSE(writer.Write(Ramp(1, 50).data(), 1));
  EXPECT_TRUE(writer.Close());
  tool_test::ExpectHeaderTellsTheFile(file.Path(), 50);
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  ASSERT_TRUE(test_support::ReadWav16(file.Path(), &rate, &channels, &samples));
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(samples, Ramp(50, 0));
}

TEST(WavFileWriter, AFileThatCannotBeCreatedIsRefused) {
  WavFileWriter writer;
  EXPECT_FALSE(writer.Create(test_support::TempPath("no_such_folder") + "/out.wav", 44100));
  EXPECT_FALSE(writer.Write(Ramp(1, 0).data(), 1));
  EXPECT_TRUE(writer.Close());
}

} // namespace
