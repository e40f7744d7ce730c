// The virtual card's signals: what its input sources deliver and what its
// output recordings keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "asio_contract.h"
#include "virtual_card/virtual_card.h"
#include "wav_file.h"

namespace {

// Drives the virtual card one period at a time and checks the exact samples that cross it. Each
// test picks an input source or starts a recording, opens the device, enables a channel with one
// of the two procedures below and steps the clock. The procedures run only while vcard_step is
// running, so the structs behind their user pointers need no lock but must stay alive while steps
// run. Samples travel as little-endian 16-bit bytes, and a period is 256 of them at the device's
// rate.
constexpr size_t kPeriodSamples = 256;

// The samples an input procedure received, read after vcard_step returned.
struct Capture {
  std::vector<int16_t> samples;
};

// Joins each pair of bytes into one sample, low byte first: 0x01, 0x02 becomes 0x0201. Returns 0
// because an input hands nothing back to the card.
uint32_t AUDIO_CALL CaptureProc(ASIO_BOOL, uint32_t, void* buffer, uint32_t length, void* user) {
  // Test procedure: allocates to keep what it saw, which a real-time one must not.
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  Capture* capture = static_cast<Capture*>(user);
  for (uint32_t n = 0; n + 1 < length; n += 2)
    capture->samples.push_back(static_cast<int16_t>(bytes[n] | (bytes[n + 1] << 8)));
  return 0;
}

// Writes a ramp into the first `fill` bytes of every buffer.
struct Ramp {
  uint32_t fill = 0xFFFFFFFF;
  uint8_t next = 1;
  std::vector<uint8_t> expected; // what a recording must hold
};

uint32_t AUDIO_CALL RampProc(ASIO_BOOL, uint32_t, void* buffer, uint32_t length, void* user) {
  // Test procedure: allocates to keep what it wrote, which a real-time one must not.
  Ramp* ramp = static_cast<Ramp*>(user);
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  // With fill 300 and a length of 512, the buffer gets 300 ramp bytes and 212 of 0xEE, while
  // expected gets the same 300 bytes and 212 zeros.
  const uint32_t filled = ramp->fill < length ? ramp->fill : length;
  for (uint32_t n = 0; n < length; ++n) {
    // Bytes past the returned count are garbage the card must not keep.
    bytes[n] = n < filled ? ramp->next++ : 0xEE;
    ramp->expected.push_back(n < filled ? bytes[n] : 0);
  }
  return filled;
}

class SignalsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The reset comes first because it also puts the clock back to real time, which would undo
    // stepped mode.
    vcard_reset();
    vcard_set_stepped(1);
  }
  void TearDown() override { vcard_reset(); }

  // Opens the default device and captures input 0 for `periods` periods.
  std::vector<int16_t> CaptureInput(int periods) {
    Capture capture;
    EXPECT_EQ(BASS_ASIO_Init(0), 1);
    EXPECT_EQ(BASS_ASIO_ChannelEnable(1, 0, CaptureProc, &capture), 1);
    EXPECT_EQ(BASS_ASIO_Start(0), 1);
    EXPECT_EQ(vcard_step(periods), periods);
    // Closing the device ends all use of the local capture and lets a later call open it again.
    // The chosen source survives, so a second call replays it.
    BASS_ASIO_Free();
    return capture.samples;
  }

  // Opens the default device with `ramp` on output 0 and `capture` on input 0,
  // and starts it.
  static void StartLoopback(Ramp* ramp, Capture* capture) {
    // ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
    // stop the test too.
    ASSERT_EQ(BASS_ASIO_Init(0), 1);
    ASSERT_EQ(BASS_ASIO_ChannelEnable(0, 0, RampProc, ramp), 1);
    ASSERT_EQ(BASS_ASIO_ChannelEnable(1, 0, CaptureProc, capture), 1);
    ASSERT_EQ(BASS_ASIO_Start(0), 1);
  }
};

TEST_F(SignalsTest, CounterCountsEverySampleOnceAndInOrderAcrossTheWrap) {
  ASSERT_EQ(vcard_set_input_source(0, 0, VCARD_SOURCE_COUNTER, nullptr, 0), 1);
  Capture capture;
  ASSERT_EQ(BASS_ASIO_Init(0), 1);
  ASSERT_EQ(BASS_ASIO_ChannelEnable(1, 0, CaptureProc, &capture), 1);
  // 256 frames at 44,100 Hz are 278.64 at 48,000, so calls of 278 and 279 samples mix, and a
  // sample lost or repeated between calls would show.
  ASSERT_EQ(BASS_ASIO_ChannelSetRate(1, 0, 48000), 1); // uneven call sizes
  ASSERT_EQ(BASS_ASIO_Start(0), 1);
  ASSERT_EQ(vcard_step(300), 300);
  // 300 periods give about 83,591 samples, enough to pass 65,535; without this check the wrap
  // might go untested.
  ASSERT_GT(capture.samples.size(), 65536u);
  size_t wrong = 0;
  for (size_t n = 0; n < capture.samples.size(); ++n)
    if (static_cast<uint16_t>(capture.samples[n]) != static_cast<uint16_t>(n)) ++wrong;
  EXPECT_EQ(wrong, 0u);

  // A new enable starts again from 0.
  Capture again;
  ASSERT_EQ(BASS_ASIO_ChannelEnable(1, 0, CaptureProc, &again), 1);
  vcard_step(1);
  ASSERT_FALSE(again.samples.empty());
  EXPECT_EQ(again.samples[0], 0);
  EXPECT_EQ(again.samples[1], 1);
}

TEST_F(SignalsTest, SilenceIgnoresTheOutput) {
  ASSERT_EQ(vcard_set_input_source(0, 0, VCARD_SOURCE_SILENCE, nullptr, 0), 1);
  Ramp ramp;
  Capture capture;
  ASSERT_NO_FATAL_FAILURE(StartLoopback(&ramp, &capture));
  vcard_step(2);
  EXPECT_EQ(capture.samples, std::vector<int16_t>(2 * kPeriodSamples, 0));
}

TEST_F(SignalsTest, SineHasItsFrequencyAndHalfFullScale) {
  ASSERT_EQ(vcard_set_input_source(0, 0, VCARD_SOURCE_SINE, nullptr, 1000), 1);
  const std::vector<int16_t> samples = CaptureInput(172); // 44,032 samples, about a second
  ASSERT_EQ(samples.size(), 172 * kPeriodSamples);
  int peak = 0;
  int rising = 0;
  for (size_t n = 0; n < samples.size(); ++n) {
    peak = std::max(peak, std::abs(static_cast<int>(samples[n])));
    // A cycle is counted where it climbs from below zero, so the starting sample at 0 doesn't
    // count.
    if (n > 0 && samples[n - 1] < 0 && samples[n] >= 0) ++rising;
  }
  EXPECT_EQ(samples[0], 0);
  EXPECT_NEAR(peak, 16384, 2);
  EXPECT_NEAR(rising, 998, 2); // 1,000 Hz over 44,032 / 44,100 s
}

TEST_F(SignalsTest, WavFilePlaysOnceThenSilence) {
  std::vector<int16_t> tone;
  // Runs from -18,000 to 18,963 in steps of 37 and never hits 0, so a zero in the capture can only
  // be padding.
  for (int n = 0; n < 1000; ++n) tone.push_back(static_cast<int16_t>(n * 37 - 18000));
  const std::string path = test_support::TempPath("source.wav");
  // The file says 22,050 Hz while the device runs at 44,100, and the samples are still expected
  // one for one: no resampling.
  ASSERT_TRUE(test_support::WriteWav16(path, 22050, 1, tone));
  ASSERT_EQ(vcard_set_input_source(0, 0, VCARD_SOURCE_WAV, path.c_str(), 0), 1);
  std::remove(path.c_str()); // read when the source is set

  std::vector<int16_t> expected = tone;
  expected.resize(5 * kPeriodSamples, 0);
  EXPECT_EQ(CaptureInput(5), expected);
  EXPECT_EQ(CaptureInput(1), std::vector<int16_t>(tone.begin(), tone.begin() + kPeriodSamples))
      << "each enable plays the file from its start";
}

TEST_F(SignalsTest, WavDataChunkThatClaimsTooMuchYieldsWhatIsThere) {
  const std::string path = test_support::TempPath("lying.wav");
  ASSERT_TRUE(test_support::WriteWav16(path, 44100, 1, {1, 2, 3, -4}));
  {
    // Opening for both reading and writing keeps the contents, and the block closes the file so
    // that the patch is written before the card reads it.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(40); // the data chunk's size
    // Little-endian 0x7FFFFFFF: over 2 billion bytes claimed where 8 follow.
    const char huge[4] = {'\xff', '\xff', '\xff', '\x7f'};
    file.write(huge, 4);
  }
  ASSERT_EQ(vcard_set_input_source(0, 0, VCARD_SOURCE_WAV, path.c_str(), 0), 1);
  std::remove(path.c_str());
  const std::vector<int16_t> samples = CaptureInput(1);
  ASSERT_EQ(samples.size(), kPeriodSamples);
  EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.begin() + 5),
            (std::vector<int16_t>{1, 2, 3, -4, 0}));
}

TEST_F(SignalsTest, SourcesThatCannotBeUsedAreRefused) {
  const std::string stereo = test_support::TempPath("stereo.wav");
  const std::string eightBit = test_support::TempPath("8bit.wav");
  const std::string text = test_support::TempPath("text.wav");
  ASSERT_TRUE(test_support::WriteWav16(stereo, 44100, 2, {1, 2, 3, 4}));
  ASSERT_TRUE(test_support::WriteWav(eightBit, 44100, 1, 8, false, {0.5, -0.5}));
  // Starts like a WAV file, so the first four bytes alone can't be the reason to refuse it. The
  // temporary stream closes at the end of the statement.
  std::ofstream(text) << "RIFF this is not a wave file at all";
  for (const std::string& path : {stereo, eightBit, text, test_support::TempPath("missing.wav")})
    EXPECT_EQ(vcard_set_input_source(0, 0, VCARD_SOURCE_WAV, path.c_str(), 0), 0) << path;
  for (const std::string& path : {stereo, eightBit, text}) std::remove(path.c_str());
  EXPECT_EQ(vcard_set_input_source(0, 0, VCARD_SOURCE_WAV, nullptr, 0), 0);
  EXPECT_EQ(vcard_set_input_source(0, 0, VCARD_SOURCE_SINE, nullptr, 0), 0);
  EXPECT_EQ(vcard_set_input_source(0, 0, VCARD_SOURCE_SINE, nullptr, -5), 0);
  EXPECT_EQ(vcard_set_input_source(0, 0, 99, nullptr, 0), 0);
  EXPECT_EQ(vcard_set_input_source(0, 2, VCARD_SOURCE_SILENCE, nullptr, 0), 0);
  EXPECT_EQ(vcard_set_input_source(1, 0, VCARD_SOURCE_SILENCE, nullptr, 0), 0);
  EXPECT_EQ(vcard_record_output(0, 2, nullptr), 0);
  EXPECT_EQ(vcard_record_output(-1, 0, nullptr), 0);

  // A refused source leaves the one before: here the default loopback.
  Ramp ramp;
  Capture capture;
  ASSERT_NO_FATAL_FAILURE(StartLoopback(&ramp, &capture));
  vcard_step(1);
  ASSERT_EQ(capture.samples.size(), kPeriodSamples);
  // The ramp's first two bytes, 1 and 2, arrive in the same period.
  EXPECT_EQ(static_cast<uint16_t>(capture.samples[0]), 0x0201);
}

TEST_F(SignalsTest, RecordingKeepsWhatTheOutputReturnedAndWritesItsWav) {
  const std::string path = test_support::TempPath("recording.wav");
  ASSERT_EQ(vcard_record_output(0, 1, path.c_str()), 1);
  ASSERT_EQ(vcard_record_output(0, 0, nullptr), 1);
  Ramp ramp;
  // Every call below asks for 556 or 558 bytes, so each one leaves a tail that must be recorded as
  // silence.
  ramp.fill = 300;
  ASSERT_EQ(BASS_ASIO_Init(0), 1);
  ASSERT_EQ(BASS_ASIO_ChannelEnable(0, 1, RampProc, &ramp), 1);
  ASSERT_EQ(BASS_ASIO_ChannelSetRate(0, 1, 48000), 1);
  ASSERT_EQ(BASS_ASIO_Start(0), 1);
  ASSERT_EQ(vcard_step(4), 4);
  // The WAV is read below with the device still open, so it must be complete once this returns.
  ASSERT_EQ(BASS_ASIO_Stop(), 1);

  // A null buffer asks only for the size in bytes; the second call copies.
  std::vector<uint8_t> recorded(vcard_recorded_output(0, 1, nullptr, 0));
  EXPECT_EQ(vcard_recorded_output(0, 1, recorded.data(), recorded.size()), ramp.expected.size());
  EXPECT_EQ(recorded, ramp.expected);
  EXPECT_EQ(vcard_recorded_output(0, 0, nullptr, 0), 0u); // never enabled

  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  ASSERT_TRUE(test_support::ReadWav16(path, &rate, &channels, &samples));
  std::remove(path.c_str());
  // The channel's own rate, not the device's 44,100.
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(channels, 1);
  ASSERT_EQ(samples.size() * 2, recorded.size());
  for (size_t n = 0; n < samples.size(); ++n)
    ASSERT_EQ(static_cast<uint16_t>(samples[n]), recorded[2 * n] | (recorded[2 * n + 1] << 8)) << n;

  // A new recording starts empty.
  ASSERT_EQ(vcard_record_output(0, 1, nullptr), 1);
  EXPECT_EQ(vcard_recorded_output(0, 1, nullptr, 0), 0u);
}

} // namespace
