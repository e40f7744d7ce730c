// The WAV writer of the Win32 iomhost, at its size limit: a recording ends
// there with its file complete. The limit is lowered to a few bytes so that
// the end is reached without writing 4 GiB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_fixtures.h"
#include "tool_runner.h"
#include "wav_file.h"
#include "wav_file_writer.h"

namespace {

using iomhost::WavFileWriter;

std::vector<int16_t> Ramp(size_t count, int16_t from) {
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i)
    samples[i] = static_cast<int16_t>(from + static_cast<int16_t>(i));
  return samples;
}

TEST(WavFileWriter, TheLimitIsWholeSamplesWithinTheHeaderFields) {
  EXPECT_EQ(WavFileWriter(101).SampleLimit(), 50u);
  EXPECT_EQ(WavFileWriter(100).SampleLimit(), 50u);
  // RIFF's size field counts 36 header bytes besides the data.
  EXPECT_EQ(WavFileWriter::kMaxDataBytes, 0xFFFFFFFFu - 37);
  EXPECT_EQ(WavFileWriter().SampleLimit(), WavFileWriter::kMaxDataBytes / 2);
  EXPECT_EQ(WavFileWriter(0xFFFFFFFFu).SampleLimit(), WavFileWriter::kMaxDataBytes / 2);
}

TEST(WavFileWriter, StopsAtItsLimitWithTheFileComplete) {
  tool_test::TempFile file("limit.wav");
  WavFileWriter writer(100);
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
