// Our decoder library with its read-ahead on and off in one process: each
// kept input and a long WAV, opened once each way, give the same results and
// the same bytes for the same reads, activity checks, rewinds and seeks, up
// to and past the end of the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "decoder/decoder_control.h"
#include "decoder_contract.h"
#include "environment.h"
#include "wav_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kFixtures[] = "fixtures/decoder";
constexpr char kSetting[] = "DECODER_READ_AHEAD_MS";

class DecoderReadAheadTest : public ::testing::Test {
protected:
  void SetUp() override { decoder_reset(); }
  void TearDown() override {
    test_support::SetEnvironment(kSetting, nullptr);
    decoder_reset();
    std::error_code ignored;
    if (!longWav_.empty()) std::filesystem::remove(longWav_, ignored);
  }

  static DECODER_HANDLE Open(const std::string& path, const char* setting) {
    EXPECT_TRUE(test_support::SetEnvironment(kSetting, setting));
    EXPECT_EQ(std::to_string(decoder_read_ahead_ms()), setting) << "the library reads the setting";
    return BASS_StreamCreateFile(0, path.c_str(), 0, 0, DECODER_STREAM_FLAGS);
  }

  // Three seconds of stereo at 44,100 Hz, each sample different from its
  // neighbours.
  std::string LongWav() {
    Bytes data;
    for (uint32_t i = 0; i < 2 * 3 * 44100; ++i) test_support::Put16(data, i * 40503u);
    longWav_ = test_support::TempPath("read_ahead.wav");
    EXPECT_TRUE(test_support::WriteBytes(longWav_, test_support::WavBytes(1, 2, 44100, 16, data)));
    return longWav_;
  }

private:
  std::string longWav_;
};

TEST_F(DecoderReadAheadTest, TheSettingIsReadAtEachStreamCreation) {
  struct Case {
    const char* value;
    uint32_t milliseconds;
  };
  const Case cases[] = {{nullptr, 300}, {"", 300},    {"0", 0},
                        {"1000", 1000}, {"1 s", 300}, {"10001", 300}};
  const std::string path = LongWav();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
    ASSERT_TRUE(test_support::SetEnvironment(kSetting, c.value));
    EXPECT_EQ(decoder_read_ahead_ms(), c.milliseconds);
    const DECODER_HANDLE stream =
        BASS_StreamCreateFile(0, path.c_str(), 0, 0, DECODER_STREAM_FLAGS);
    EXPECT_NE(stream, 0u);
    EXPECT_EQ(BASS_StreamFree(stream), 1);
  }
}

uint32_t Get(DECODER_HANDLE stream, uint32_t bytes, Bytes* out) {
  out->assign(bytes, 0);
  const uint32_t result = BASS_ChannelGetData(stream, out->data(), bytes);
  out->resize(result <= bytes ? result : 0);
  return result;
}

TEST_F(DecoderReadAheadTest, ReadAheadAndDirectReadsGiveTheSameBytesAndResults) {
  std::vector<std::string> files = {LongWav()};
  for (const auto& entry : std::filesystem::directory_iterator(kFixtures))
    files.push_back(entry.path().string());
  std::sort(files.begin() + 1, files.end());
  const uint32_t lengths[] = {1, 2, 333, 2048, 4096, 65536};
  int compared = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const DECODER_HANDLE direct = Open(file, "0");
    const DECODER_HANDLE ahead = Open(file, "300");
    ASSERT_EQ(direct == 0, ahead == 0) << "the setting decides nothing about a file";
    if (direct == 0) continue;
    ++compared;
    std::mt19937 random(11);
    Bytes directBytes;
    Bytes aheadBytes;
    uint64_t delivered = 0; // bytes delivered so far: seeks go within, or past the end
    for (int op = 0; op < 300; ++op) {
      SCOPED_TRACE(op);
      const uint32_t pick = random() % 10;
      if (pick < 6) {
        const uint32_t bytes = lengths[random() % (sizeof lengths / sizeof lengths[0])];
        ASSERT_EQ(Get(ahead, bytes, &aheadBytes), Get(direct, bytes, &directBytes))
            << bytes << " bytes";
        ASSERT_EQ(aheadBytes, directBytes) << bytes << " bytes";
        delivered += directBytes.size();
      } else if (pick < 8) {
        ASSERT_EQ(BASS_ChannelIsActive(ahead), BASS_ChannelIsActive(direct));
      } else {
        const uint64_t position = pick == 8 ? 0 : random() % (delivered + 1);
        ASSERT_EQ(BASS_ChannelSetPosition(ahead, position, DECODER_POSITION_BYTES),
                  BASS_ChannelSetPosition(direct, position, DECODER_POSITION_BYTES))
            << "position " << position;
      }
    }
    ASSERT_EQ(BASS_ChannelSetPosition(ahead, 0, DECODER_POSITION_BYTES),
              BASS_ChannelSetPosition(direct, 0, DECODER_POSITION_BYTES));
    for (int calls = 0; calls < 1 << 16; ++calls) {
      const uint32_t result = Get(direct, 4096, &directBytes);
      ASSERT_EQ(Get(ahead, 4096, &aheadBytes), result);
      ASSERT_EQ(aheadBytes, directBytes);
      if (result == DECODER_DATA_ERROR) break;
    }
    EXPECT_EQ(BASS_ChannelIsActive(ahead), 0u);
    EXPECT_EQ(BASS_ChannelIsActive(direct), 0u);
    EXPECT_EQ(BASS_StreamFree(ahead), 1);
    EXPECT_EQ(BASS_StreamFree(direct), 1);
  }
  EXPECT_GE(compared, 1);
}

// Every byte to the end of the data, read as the fuzz target reads: an
// activity check before each read, reads of mixed lengths.
Bytes Drain(DECODER_HANDLE stream) {
  const uint32_t lengths[] = {4096, 1, 2, 333, 0, 512, 6};
  Bytes all;
  Bytes bytes;
  for (size_t call = 0; call < 1 << 20; ++call) {
    const bool active = BASS_ChannelIsActive(stream) == DECODER_ACTIVE_PLAYING;
    const uint32_t result =
        Get(stream, lengths[call % (sizeof lengths / sizeof lengths[0])], &bytes);
    if (result == DECODER_DATA_ERROR || !active) break;
    all.insert(all.end(), bytes.begin(), bytes.end());
  }
  return all;
}

// Two MPEG files that go bad midway, a tone with 1,500 bytes of 0x55 spliced
// in (past the decoder's resync limit) and an input the fuzz target found:
// libsndfile's MPEG reader ends them where the sizes of the reads before put
// the end. Many opens, because the size a read-ahead asked for once depended
// on timing: a fill step that had waited for the source through a rewind
// found the ring refilled and read less than a step.
TEST_F(DecoderReadAheadTest, MpegThatEndsWhereTheReadSizesSayGivesTheSameBytesOnEveryPass) {
  if (std::string(decoder_reader()) != "libsndfile") GTEST_SKIP() << "this build reads WAV only";
  struct Setting {
    const char* milliseconds;
    int opens;
  };
  for (const char* name :
       {"mpeg_bad_stretch_44100_mono.mp3", "fuzz_mpeg_end_depends_on_read_size.bin"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(kFixtures) + "/" + name;
    const DECODER_HANDLE first = Open(path, "0");
    ASSERT_NE(first, 0u);
    const Bytes expected = Drain(first);
    ASSERT_GT(expected.size(), 2u * 8192) << "it decodes up to the bad stretch";
    EXPECT_EQ(BASS_StreamFree(first), 1);
    for (const Setting& setting : {Setting{"0", 10}, Setting{"300", 400}}) {
      for (int open = 0; open < setting.opens; ++open) {
        const DECODER_HANDLE stream = Open(path, setting.milliseconds);
        ASSERT_NE(stream, 0u);
        ASSERT_EQ(Drain(stream), expected) << setting.milliseconds << " ms, open " << open;
        ASSERT_EQ(BASS_ChannelSetPosition(stream, 0, DECODER_POSITION_BYTES), 1);
        ASSERT_EQ(Drain(stream), expected)
            << setting.milliseconds << " ms, open " << open << ", rewound";
        EXPECT_EQ(BASS_StreamFree(stream), 1);
      }
    }
  }
}

} // namespace
