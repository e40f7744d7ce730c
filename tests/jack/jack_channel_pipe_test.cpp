// The conversion between a procedure's 16-bit samples and JACK's floats, run
// period by period as the process callback runs it, without a server.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "card_fixture.h"
#include "dsp/channel_pipe.h"
#include "dsp/sample_format.h"
#include "settings.h"
#include "signal_checks.h"

namespace {

using jack_test::ProcLog;
using jcard::ChannelPipe;

constexpr uint64_t kHz = 1000; // rates count in millihertz

// All 65,536 values of a 16-bit sample go to float and back, so one wrong scale or rounding step
// shows as a mismatch.
TEST(JackSampleFormat, EverySampleSurvivesTheRoundTripAndFloatsAreClipped) {
  std::vector<int16_t> all(65536);
  // The unsigned subtraction wraps below 32768, and the cast keeps the low 16 bits: n = 0 gives
  // -32768 and n = 32768 gives 0.
  for (size_t n = 0; n < all.size(); ++n) all[n] = static_cast<int16_t>(n - 32768);
  std::vector<float> floats(all.size());
  jcard::SamplesToFloats(all.data(), floats.data(), all.size());
  std::vector<int16_t> back(all.size());
  jcard::FloatsToSamples(floats.data(), back.data(), all.size());
  EXPECT_EQ(back, all);
  // The scale is 32768, so the lowest sample is exactly -1.0 while the highest stays just below
  // 1.0.
  EXPECT_EQ(floats.front(), -1.0f);

  // 1.0 would scale to 32768, one more than a sample holds, so it clips to 32767. NAN becomes
  // silence. Halves round to the even neighbour: 0.5 and -0.5 give 0, 1.5 gives 2.
  const std::vector<float> odd{1.0f, 2.0f, -1.5f, NAN, 0.5f / 32768, -0.5f / 32768, 1.5f / 32768};
  std::vector<int16_t> samples(odd.size());
  jcard::FloatsToSamples(odd.data(), samples.data(), odd.size());
  EXPECT_EQ(samples, (std::vector<int16_t>{32767, 32767, -32768, 0, 0, 0, 2}));
}

// A pipe driven for `periods` periods of `frames` server frames; the output
// pipe plays `log.signal`, the input pipe feeds what came out back in.
struct Loop {
  Loop(uint64_t channelRate, uint64_t serverRate)
      : out(ChannelPipe::Create(false, channelRate, serverRate)),
        in(ChannelPipe::Create(true, channelRate, serverRate)) {}
  // One port buffer serves both pipes. The output pipe must fill it before the input pipe reads
  // it, so a sample can be heard in the same period it was played.
  void Run(ProcLog* played, ProcLog* heard, uint32_t frames, int periods) {
    std::vector<float> port(frames);
    for (int n = 0; n < periods; ++n) {
      out->ServeOutput(0, &jack_test::PlayProc, played, port.data(), frames);
      in->ServeInput(0, &jack_test::RecordProc, heard, port.data(), frames);
    }
  }
  std::unique_ptr<ChannelPipe> out;
  std::unique_ptr<ChannelPipe> in;
};

TEST(JackChannelPipe, AtTheServersRateEverySampleArrivesUnchangedAndAtOnce) {
  Loop loop(44100 * kHz, 44100 * kHz);
  ProcLog played(0), heard(44100);
  played.signal = jack_test::CounterSignal(40000);
  // 160 periods of 256 frames make 40,960 samples: the 40,000 of the signal and 960 after its end.
  // The log has room for 44,100, so none is lost.
  loop.Run(&played, &heard, 256, 160);
  const std::vector<int16_t> kept = heard.Kept();
  ASSERT_EQ(kept.size(), 40960u);
  EXPECT_EQ(std::vector<int16_t>(kept.begin(), kept.begin() + 40000), played.signal);
  // 256 samples of two bytes each.
  EXPECT_EQ(heard.lastLength.load(), 512u);
}

// Every pair of rates the card meets, at a short, a common and a long
// period: each procedure call asks for its own rate's worth, the count over
// the run is exact, and a steady level comes through without a gap.
TEST(JackChannelPipe, OtherRatesAreConvertedWithoutGapsAndWithExactCounts) {
  struct Case {
    double channel;
    double server;
  };
  const Case cases[] = {{44100, 48000}, {48000, 44100}, {22050, 48000},  {22050, 44100},
                        {8000, 48000},  {96000, 44100}, {192000, 48000}, {11025, 48000}};
  for (const Case& c : cases) {
    for (uint32_t frames : {64u, 256u, 1024u}) {
      SCOPED_TRACE(testing::Message()
                   << c.channel << " Hz channel, " << c.server << " Hz server, period " << frames);
      const uint64_t channelRate = static_cast<uint64_t>(c.channel) * kHz;
      const uint64_t serverRate = static_cast<uint64_t>(c.server) * kHz;
      // About two seconds, cut to whole periods: 48,000 Hz with 1,024 frames gives 93 periods.
      const int periods = static_cast<int>(2 * c.server / frames);
      ProcLog played(0), heard(static_cast<size_t>(3 * c.channel));
      // Three seconds of signal outlast the two-second run, so a drop in level can't be the
      // signal's own end.
      played.signal.assign(static_cast<size_t>(3 * c.channel), 16384);
      Loop loop(channelRate, serverRate);
      loop.Run(&played, &heard, frames, periods);
      // 93 periods of 1,024 frames at 48,000 Hz are worth 87,494.4 samples at 44,100 Hz. Only
      // whole samples can be delivered, hence the tolerance of one.
      const double expected = static_cast<double>(periods) * frames * c.channel / c.server;
      EXPECT_NEAR(static_cast<double>(played.bytes.load() / 2), expected, 1.0);
      EXPECT_NEAR(static_cast<double>(heard.bytes.load() / 2), expected, 1.0);
      const std::vector<int16_t> kept = heard.Kept();
      size_t gaps = 0;
      // The first quarter is skipped, as the resamplers start from silence and need time to settle
      // on the level.
      for (size_t n = kept.size() / 4; n < kept.size(); ++n)
        gaps += std::abs(kept[n] - 16384) > 64 ? 1 : 0;
      EXPECT_EQ(gaps, 0u);
    }
  }
}

TEST(JackChannelPipe, ATonePassesBothConversionsAtItsFrequencyAndLevel) {
  Loop loop(44100 * kHz, 48000 * kHz);
  ProcLog played(0), heard(2 * 44100);
  played.signal.resize(2 * 44100);
  for (size_t n = 0; n < played.signal.size(); ++n)
    played.signal[n] =
        static_cast<int16_t>(std::lround(16384 * std::sin(2 * M_PI * 1000.0 * n / 44100)));
  // 300 periods are 1.6 s, or 70,560 samples at 44,100 Hz, which is less than the two seconds of
  // signal and of log.
  loop.Run(&played, &heard, 256, 300);
  const std::vector<int16_t> kept = heard.Kept();
  // One second of tone, taken 0.1 s in to leave out the start of the conversion.
  const std::vector<int16_t> middle(kept.begin() + 4410, kept.begin() + 4410 + 44100);
  const jack_test::Tone tone = jack_test::MeasureTone(middle, 44100);
  EXPECT_NEAR(tone.frequency, 1000, 0.01);
  // A peak of 16384 is half of the 32768 full scale.
  EXPECT_NEAR(tone.amplitude, 0.5, 0.005);
}

// One problems string is passed to each call in turn. The checks that it is still empty come
// before the bad values, so the messages found at the end belong to the last call.
TEST(JackSettings, DefaultsListsAndBadValues) {
  std::string problems;
  jcard::Settings plain =
      jcard::ParseSettings(nullptr, nullptr, nullptr, nullptr, nullptr, &problems);
  EXPECT_EQ(plain.servers, std::vector<std::string>{"default"});
  EXPECT_EQ(plain.client, "qo_asio");
  EXPECT_EQ(plain.wiring, jcard::Wiring::kPhysical);
  EXPECT_EQ(plain.quality, 7);
  EXPECT_EQ(problems, "");

  // The first argument leads the server list and the comma-separated names follow. Empty entries
  // and repeats are dropped without a complaint, and the first appearance sets the order.
  jcard::Settings listed = jcard::ParseSettings("studio", "live,,studio,desk,live", "recorder",
                                                "loopback", "3", &problems);
  EXPECT_EQ(listed.servers, (std::vector<std::string>{"studio", "live", "desk"}));
  EXPECT_EQ(listed.client, "recorder");
  EXPECT_EQ(listed.wiring, jcard::Wiring::kLoopback);
  EXPECT_EQ(listed.quality, 3);
  EXPECT_EQ(jcard::ParseSettings("", nullptr, nullptr, "none", nullptr, &problems).wiring,
            jcard::Wiring::kNone);
  EXPECT_EQ(problems, "");

  // A null client means unset and passes silently, but an empty one is reported. Each refused
  // value falls back to its default without affecting the others.
  jcard::Settings bad = jcard::ParseSettings(nullptr, nullptr, "", "crossed", "11", &problems);
  EXPECT_EQ(bad.client, "qo_asio");
  EXPECT_EQ(bad.wiring, jcard::Wiring::kPhysical);
  EXPECT_NE(problems.find("JCARD_CLIENT is empty"), std::string::npos) << problems;
  EXPECT_NE(problems.find("JCARD_WIRING \"crossed\""), std::string::npos) << problems;
  EXPECT_EQ(bad.quality, 7);
  EXPECT_NE(problems.find("JCARD_QUALITY \"11\""), std::string::npos) << problems;
}

TEST(JackSettings, QualityIsADigitOrTwoFrom0To10) {
  const struct {
    const char* text;
    int quality; // -1: refused, the default kept
  } cases[] = {{"0", 0},   {"5", 5},   {"10", 10},  {"07", 7},  {"", -1},
               {"11", -1}, {"-1", -1}, {"3.5", -1}, {" 5", -1}, {"100", -1}};
  for (const auto& c : cases) {
    std::string problems;
    const jcard::Settings settings =
        jcard::ParseSettings(nullptr, nullptr, nullptr, nullptr, c.text, &problems);
    // "07" gives 7, the same as the default, so the quality alone can't tell acceptance from
    // refusal. The check on problems does.
    EXPECT_EQ(settings.quality, c.quality < 0 ? 7 : c.quality) << '"' << c.text << '"';
    EXPECT_EQ(problems.empty(), c.quality >= 0) << '"' << c.text << '"' << problems;
  }
}

} // namespace
