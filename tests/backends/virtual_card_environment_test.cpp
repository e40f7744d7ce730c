// VCARD_DEVICES, read when the card is first used: set here before any test
// runs, so this program sees the card as a command-line user would. The
// source option is also tried through vcard_configure, which reads the same
// text form.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "asio_contract.h"
#include "virtual_card/virtual_card.h"
#include "wav_file.h"

namespace {

const bool environmentSet =
    putenv(const_cast<char*>(
        "VCARD_DEVICES=First\\;One:in=1,out=3,source=counter;Second:in=0,initfail")) == 0;

constexpr size_t kPeriodSamples = 256;
// What every output procedure delivers, for loopback to be told from silence.
constexpr uint8_t kOutputLow = 0x34;
constexpr uint8_t kOutputHigh = 0x12;
constexpr int16_t kOutputSample = 0x1234;

std::string DeviceName(uint32_t index) {
  ASIO_DEVICE_INFO info{};
  return BASS_ASIO_GetDeviceInfo(index, &info) != 0 ? info.name : "(none)";
}

uint32_t AUDIO_CALL ConstantProc(ASIO_BOOL, uint32_t, void* buffer, uint32_t length, void*) {
  // Test procedure: writes a constant, no allocation, no wait.
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  for (uint32_t n = 0; n + 1 < length; n += 2) {
    bytes[n] = kOutputLow;
    bytes[n + 1] = kOutputHigh;
  }
  return length;
}

uint32_t AUDIO_CALL CaptureProc(ASIO_BOOL, uint32_t, void* buffer, uint32_t length, void* user) {
  // Test procedure: allocates to keep what it saw, which a real-time one must not.
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  auto* samples = static_cast<std::vector<int16_t>*>(user);
  for (uint32_t n = 0; n + 1 < length; n += 2)
    samples->push_back(static_cast<int16_t>(bytes[n] | (bytes[n + 1] << 8)));
  return 0;
}

// Opens `device`, plays the constant on output `channel` when the device has
// one, and returns what input `channel` delivers in one period.
std::vector<int16_t> OnePeriod(int32_t device, uint32_t channel) {
  std::vector<int16_t> samples;
  vcard_set_stepped(1);
  EXPECT_EQ(BASS_ASIO_Init(device), 1);
  BASS_ASIO_ChannelEnable(0, channel, ConstantProc, nullptr);
  EXPECT_EQ(BASS_ASIO_ChannelEnable(1, channel, CaptureProc, &samples), 1);
  EXPECT_EQ(BASS_ASIO_Start(0), 1);
  EXPECT_EQ(vcard_step(1), 1);
  BASS_ASIO_Free();
  return samples;
}

std::vector<int16_t> Counting() {
  std::vector<int16_t> samples(kPeriodSamples);
  for (size_t n = 0; n < samples.size(); ++n) samples[n] = static_cast<int16_t>(n);
  return samples;
}

// `text` with every character that the device-list form treats specially
// escaped, as a user would write a path into it.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::strchr("\\;:,", c) != nullptr) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

TEST(CardEnvironment, DevicesComeFromTheVariableAndReturnOnReset) {
  ASSERT_TRUE(environmentSet);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(DeviceName(0), "First;One");
    EXPECT_EQ(DeviceName(1), "Second");
    EXPECT_EQ(DeviceName(2), "(none)");
    ASIO_CHANNEL_INFO channel{};
    ASSERT_EQ(BASS_ASIO_Init(0), 1);
    EXPECT_EQ(BASS_ASIO_ChannelGetInfo(0, 2, &channel), 1);
    EXPECT_EQ(BASS_ASIO_ChannelGetInfo(0, 3, &channel), 0);
    EXPECT_EQ(BASS_ASIO_Free(), 1);
    EXPECT_EQ(BASS_ASIO_Init(1), 0);

    vcard_clear_devices();
    EXPECT_EQ(DeviceName(0), "(none)");
    vcard_reset();
  }
}

TEST(CardEnvironment, SourceFromTheVariableHoldsUntilChangedAndReturnsOnReset) {
  ASSERT_TRUE(environmentSet);
  vcard_reset();
  // The counter, not loopback of the constant that output 0 plays.
  EXPECT_EQ(OnePeriod(0, 0), Counting());
  ASSERT_EQ(vcard_set_input_source(0, 0, VCARD_SOURCE_SILENCE, nullptr, 0), 1);
  EXPECT_EQ(OnePeriod(0, 0), std::vector<int16_t>(kPeriodSamples, 0));
  vcard_reset();
  EXPECT_EQ(OnePeriod(0, 0), Counting());
  vcard_reset();
}

// A WAV file for the wav: source, with characters in its name that the text
// form must escape (and, under Wine, backslashes in its folder).
class SourceTextTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    wavPath_ = test_support::TempPath("source,one;two.wav");
    std::vector<int16_t> samples(kPeriodSamples / 2);
    for (size_t n = 0; n < samples.size(); ++n) samples[n] = static_cast<int16_t>(1000 - 37 * n);
    wavWritten_ = test_support::WriteWav16(wavPath_, 8000, 1, samples);
  }
  static void TearDownTestSuite() { std::remove(wavPath_.c_str()); }
  void SetUp() override {
    ASSERT_TRUE(wavWritten_) << wavPath_;
    vcard_reset();
  }
  void TearDown() override { vcard_reset(); }

  // `text` with {wav} replaced by the escaped path of the suite's WAV file.
  static std::string WithWav(std::string text) {
    const size_t at = text.find("{wav}");
    if (at != std::string::npos) text.replace(at, 5, Escaped(wavPath_));
    return text;
  }
  static const std::string& WavPath() { return wavPath_; }

private:
  static std::string wavPath_;
  static bool wavWritten_;
};

std::string SourceTextTest::wavPath_;
bool SourceTextTest::wavWritten_ = false;

struct SourceCase {
  const char* name;
  const char* text;
  int32_t device;
  uint32_t channel;
  int32_t source; // what vcard_set_input_source must give alike
  double frequency;
};

void PrintTo(const SourceCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class GoodSourceTextTest : public SourceTextTest,
                           public ::testing::WithParamInterface<SourceCase> {};

TEST_P(GoodSourceTextTest, GivesWhatTheControlCallGives) {
  const SourceCase& c = GetParam();
  const std::string text = WithWav(c.text);
  ASSERT_GT(vcard_configure(text.c_str()), c.device) << text;
  const std::vector<int16_t> fromText = OnePeriod(c.device, c.channel);
  ASSERT_EQ(fromText.size(), kPeriodSamples);

  ASSERT_GT(vcard_configure(text.c_str()), c.device);
  ASSERT_EQ(vcard_set_input_source(c.device, static_cast<int32_t>(c.channel), c.source,
                                   WavPath().c_str(), c.frequency),
            1);
  EXPECT_EQ(fromText, OnePeriod(c.device, c.channel));
  // Loopback hears the constant; every other source must sound otherwise.
  const bool heardOutput = fromText == std::vector<int16_t>(kPeriodSamples, kOutputSample);
  EXPECT_EQ(heardOutput, c.source == VCARD_SOURCE_LOOPBACK);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, GoodSourceTextTest,
    ::testing::Values(
        SourceCase{"NoOptionIsLoopback", "A", 0, 1, VCARD_SOURCE_LOOPBACK, 0},
        SourceCase{"Loopback", "A:source=loopback", 0, 0, VCARD_SOURCE_LOOPBACK, 0},
        SourceCase{"SilenceOnTheLastInput", "A:in=3,out=3,source=silence", 0, 2,
                   VCARD_SOURCE_SILENCE, 0},
        SourceCase{"CounterOnTheSecondInput", "A:source=counter", 0, 1, VCARD_SOURCE_COUNTER, 0},
        SourceCase{"SineWithAFraction", "A;B:out=1,source=sine:997.5,in=1", 1, 0, VCARD_SOURCE_SINE,
                   997.5},
        SourceCase{"OnlyItsOwnDevice", "A:source=silence;B", 1, 0, VCARD_SOURCE_LOOPBACK, 0},
        SourceCase{"LastSourceCounts", "A:source=silence,source=counter", 0, 0,
                   VCARD_SOURCE_COUNTER, 0},
        SourceCase{"WavWithEscapedPath", "A:source=wav:{wav}", 0, 1, VCARD_SOURCE_WAV, 0}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return info.param.name; });

class BadSourceTextTest : public SourceTextTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(BadSourceTextTest, IsRefusedAndChangesNothing) {
  ASSERT_EQ(vcard_configure("Kept:in=1,source=counter"), 1);
  const std::string text = WithWav(GetParam());
  EXPECT_EQ(vcard_configure(text.c_str()), -1) << text;
  EXPECT_EQ(DeviceName(0), "Kept");
  EXPECT_EQ(DeviceName(1), "(none)");
  EXPECT_EQ(OnePeriod(0, 0), Counting());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, BadSourceTextTest,
    ::testing::Values("A:source=", "A:source=noise", "A:source=Counter", "A:source=counter:1",
                      "A:source=silence:", "A:source=sine", "A:source=sine:", "A:source=sine:0",
                      "A:source=sine:0.000", "A:source=sine:-440", "A:source=sine:4e2",
                      "A:source=sine:1.2.3", "A:source=sine:.", "A:source=sine:440 ",
                      "A:source=wav:", "A:source=wav:{wav}.missing", "B;A:in=1,source=wav",
                      // 400 digits: too large for a double.
                      "A:source=sine:"
                      "1000000000000000000000000000000000000000000000000000000000000000000000000000"
                      "0000000000000000000000000000000000000000000000000000000000000000000000000000"
                      "0000000000000000000000000000000000000000000000000000000000000000000000000000"
                      "0000000000000000000000000000000000000000000000000000000000000000000000000000"
                      "0000000000000000000000000000000000000000000000000000000000000000000000000000"
                      "0000000000000000000000"));

} // namespace
