// Samples through the JACK card and a dummy server: from and to another JACK
// program, and through the card's own loopback wiring, at the server's rate
// (exact) and converted (44,100 Hz channels on a 48,000 Hz server).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "asio_contract.h"
#include "card_fixture.h"
#include "child_process.h"
#include "dummy_server.h"
#include "signal_checks.h"

namespace {

using jack_test::ChildProcess;
using jack_test::DummyServer;
using jack_test::ProcLog;

class JackStreams : public testing::Test {
protected:
  void SetUp() override { REQUIRE_JACKD(); }
  void TearDown() override { BASS_ASIO_Free(); }

  // A server at `rate` and the card's device on it, open.
  void Open(int rate, const std::string& wiring) {
    server_ = std::make_unique<DummyServer>(jack_test::UniqueServerName("streams"),
                                            jack_test::ServerSetup{rate});
    ASSERT_TRUE(server_->Start()) << server_->Log();
    jack_test::UseServer(server_->Name(), wiring);
    ASIO_DEVICE_INFO info{};
    ASSERT_TRUE(BASS_ASIO_GetDeviceInfo(0, &info));
    ASSERT_TRUE(BASS_ASIO_Init(0));
  }
  // A channel with its procedure, 16-bit, at `rate`.
  static void Enable(bool input, ASIO_SAMPLE_PROC* proc, ProcLog* log, double rate) {
    ASSERT_TRUE(BASS_ASIO_ChannelEnable(input, 0, proc, log));
    EXPECT_TRUE(BASS_ASIO_ChannelSetFormat(input, 0, ASIO_FORMAT_16BIT));
    EXPECT_TRUE(BASS_ASIO_ChannelSetRate(input, 0, rate));
  }
  ChildProcess Peer(const std::vector<std::string>& options) {
    std::vector<std::string> args{server_->Name(), "peer"};
    args.insert(args.end(), options.begin(), options.end());
    return ChildProcess(jack_test::ProgramFolder() + "jack_peer", args);
  }

  std::unique_ptr<DummyServer> server_;
};

TEST_F(JackStreams, CaptureFromAnotherProgramIsExactAtTheServersRate) {
  ASSERT_NO_FATAL_FAILURE(Open(44100, "none"));
  ChildProcess peer = Peer({"--source", "counter", "--to", "qo_asio:in_1"});
  ASSERT_TRUE(peer.WaitForOutput("ready", std::chrono::seconds(20))) << peer.Output();
  ProcLog heard(4 * 44100);
  jack_test::StopOnExit stopFirst; // before the logs go
  ASSERT_NO_FATAL_FAILURE(Enable(true, &jack_test::RecordProc, &heard, 44100));
  EXPECT_TRUE(BASS_ASIO_SetRate(44100));
  ASSERT_TRUE(BASS_ASIO_Start(0));
  // Silence until the peer has wired itself, then the counter.
  ASSERT_TRUE(
      jack_test::WaitUntil([&] { return jack_test::LongestCounterRun(heard.Kept()) >= 2 * 44100; },
                           std::chrono::seconds(30)));
  EXPECT_TRUE(BASS_ASIO_Stop());
  const std::vector<int16_t> kept = heard.Kept();
  const jack_test::Span span = jack_test::NonSilent(kept);
  EXPECT_EQ(jack_test::LongestCounterRun(kept), kept.size() - span.begin);
  EXPECT_EQ(heard.lastLength.load(), 512u); // one 256-frame period per call
}

TEST_F(JackStreams, CaptureAt44100FromA48000ServerKeepsRateFrequencyAndLevel) {
  ASSERT_NO_FATAL_FAILURE(Open(48000, "none"));
  ChildProcess peer = Peer({"--source", "sine:1000", "--to", "qo_asio:in_1"});
  ASSERT_TRUE(peer.WaitForOutput("ready", std::chrono::seconds(20))) << peer.Output();
  ProcLog heard(6 * 44100);
  jack_test::StopOnExit stopFirst; // before the logs go
  ASSERT_NO_FATAL_FAILURE(Enable(true, &jack_test::RecordProc, &heard, 44100));
  EXPECT_FALSE(BASS_ASIO_SetRate(44100)); // the server's rate stays
  ASSERT_TRUE(BASS_ASIO_Start(0));
  ASSERT_TRUE(jack_test::WaitUntil(
      [&] {
        const std::vector<int16_t> kept = heard.Kept();
        return kept.size() - jack_test::NonSilent(kept).begin >= 3 * 44100;
      },
      std::chrono::seconds(30)));
  EXPECT_TRUE(BASS_ASIO_Stop());
  // Each call brings its period's 44,100 Hz share, the fraction carried on.
  const uint64_t calls = heard.calls.load();
  EXPECT_EQ(heard.bytes.load() / 2, calls * 256 * 44100 / 48000);
  const std::vector<int16_t> kept = heard.Kept();
  const std::vector<int16_t> last(kept.end() - 2 * 44100, kept.end());
  const jack_test::Tone tone = jack_test::MeasureTone(last, 44100);
  EXPECT_NEAR(tone.frequency, 1000, 0.05);
  EXPECT_NEAR(tone.amplitude, 0.5, 0.005);
}

TEST_F(JackStreams, PlaybackToAnotherProgramIsExactAtTheServersRate) {
  ASSERT_NO_FATAL_FAILURE(Open(44100, "none"));
  const std::string path = jack_test::TempPath("played.raw");
  ChildProcess peer = Peer({"--record", "44100", path, "--from", "qo_asio:out_1"});
  ASSERT_TRUE(peer.WaitForOutput("ready", std::chrono::seconds(20))) << peer.Output();
  ProcLog played(0);
  jack_test::StopOnExit stopFirst; // before the logs go
  played.signal = jack_test::CounterSignal(60 * 44100);
  ASSERT_NO_FATAL_FAILURE(Enable(false, &jack_test::PlayProc, &played, 44100));
  ASSERT_TRUE(BASS_ASIO_Start(0));
  ASSERT_EQ(peer.Wait(std::chrono::seconds(30)), 0) << peer.Output();
  EXPECT_TRUE(BASS_ASIO_Stop());
  const std::vector<int16_t> recorded = jack_test::ReadRawSamples(path);
  std::remove(path.c_str());
  ASSERT_EQ(recorded.size(), 44100u);
  EXPECT_EQ(jack_test::LongestCounterRun(recorded), recorded.size());
}

TEST_F(JackStreams, LoopbackWiringIsExactAtTheServersRate) {
  ASSERT_NO_FATAL_FAILURE(Open(44100, "loopback"));
  ProcLog played(0), heard(44100);
  jack_test::StopOnExit stopFirst; // before the logs go
  played.signal = jack_test::CounterSignal(44100 / 2);
  ASSERT_NO_FATAL_FAILURE(Enable(false, &jack_test::PlayProc, &played, 44100));
  ASSERT_NO_FATAL_FAILURE(Enable(true, &jack_test::RecordProc, &heard, 44100));
  ASSERT_TRUE(BASS_ASIO_Start(0));
  ASSERT_TRUE(jack_test::WaitUntil([&] { return heard.count.load() == heard.samples.size(); }));
  EXPECT_TRUE(BASS_ASIO_Stop());
  const std::vector<int16_t> kept = heard.Kept();
  const jack_test::Span span = jack_test::NonSilent(kept);
  ASSERT_EQ(span.end - span.begin, played.signal.size());
  EXPECT_EQ(std::vector<int16_t>(kept.begin() + span.begin, kept.begin() + span.end),
            played.signal);
  std::printf("loopback at 44100 Hz: the signal arrives after %zu samples\n", span.begin);
}

TEST_F(JackStreams, LoopbackThroughA48000ServerCorrelates) {
  ASSERT_NO_FATAL_FAILURE(Open(48000, "loopback"));
  ProcLog played(0), heard(3 * 44100);
  jack_test::StopOnExit stopFirst; // before the logs go
  played.signal = jack_test::SweepSignal(44100, 1.0);
  ASSERT_NO_FATAL_FAILURE(Enable(false, &jack_test::PlayProc, &played, 44100));
  ASSERT_NO_FATAL_FAILURE(Enable(true, &jack_test::RecordProc, &heard, 44100));
  ASSERT_TRUE(BASS_ASIO_Start(0));
  ASSERT_TRUE(jack_test::WaitUntil([&] { return heard.count.load() == heard.samples.size(); }));
  EXPECT_TRUE(BASS_ASIO_Stop());
  const jack_test::Alignment alignment = jack_test::Align(played.signal, heard.Kept(), 44100);
  EXPECT_GE(alignment.correlation, 0.999);
  RecordProperty("delay_samples", std::to_string(alignment.delay));
  std::printf(
      "loopback through a 48000 Hz server: correlation %.5f, delay %.2f samples (%.2f ms)\n",
      alignment.correlation, alignment.delay, alignment.delay / 44.1);
}

// A channel at a file's rate plays in the file's own time: 0.5 s of a tone
// takes 24,000 frames of a 48,000 Hz server, whatever the file's rate.
TEST_F(JackStreams, ChannelsAtOtherRatesPlayInTheirOwnLength) {
  ASSERT_NO_FATAL_FAILURE(Open(48000, "none"));
  for (double rate : {22050.0, 48000.0, 44100.0}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz channel");
    const std::string path = jack_test::TempPath("length.raw");
    ChildProcess peer = Peer({"--record", "72000", path, "--from", "qo_asio:out_1"});
    ASSERT_TRUE(peer.WaitForOutput("ready", std::chrono::seconds(20))) << peer.Output();
    ProcLog played(0);
    jack_test::StopOnExit stopFirst; // before the logs go
    played.signal.resize(static_cast<size_t>(rate / 2));
    for (size_t n = 0; n < played.signal.size(); ++n)
      played.signal[n] =
          static_cast<int16_t>(std::lround(16384 * std::sin(2 * M_PI * (n + 0.5) * 1000 / rate)));
    // The peer can wire itself only once the card runs: the tone waits for it.
    played.held.store(true);
    ASSERT_NO_FATAL_FAILURE(Enable(false, &jack_test::PlayProc, &played, rate));
    ASSERT_TRUE(BASS_ASIO_Start(0));
    ASSERT_TRUE(peer.WaitForOutput("wired", std::chrono::seconds(20))) << peer.Output();
    played.held.store(false);
    ASSERT_EQ(peer.Wait(std::chrono::seconds(30)), 0) << peer.Output();
    EXPECT_TRUE(BASS_ASIO_Stop());
    const std::vector<int16_t> recorded = jack_test::ReadRawSamples(path);
    std::remove(path.c_str());
    const jack_test::Span span = jack_test::NonSilent(recorded);
    // Within 1 ms at the server's rate; a converted channel also carries the
    // resampler's filter ringing past its last sample (a few ms).
    EXPECT_NEAR(static_cast<double>(span.end - span.begin), 24000, rate == 48000 ? 48 : 240);
    const std::vector<int16_t> tone(recorded.begin() + 2400, recorded.begin() + 21600);
    EXPECT_NEAR(jack_test::MeasureTone(tone, 48000).frequency, 1000, 0.5);
    ASSERT_TRUE(BASS_ASIO_ChannelReset(0, 0, ASIO_RESET_DISABLE));
  }
}

} // namespace
