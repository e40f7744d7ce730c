// The JACK set under PipeWire's JACK (pw-jack), as most Linux desktops run
// it: a private headless daemon per test (a second capture from the same
// daemon's test source may stall), iomhost and a JACK client under pw-jack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card_fixture.h"
#include "pipewire_daemon.h"
#include "run_checks.h"
#include "signal_checks.h"
#include "wav_files.h"

namespace {

using jack_test::ChildProcess;
using jack_test::Count;
using jack_test::FileBytes;
using jack_test::PipeWireDaemon;

constexpr auto kRunLimit = std::chrono::seconds(90);
constexpr int kExitFailed = 1;

std::vector<int16_t> Slice(const std::vector<int16_t>& samples, double from, double to) {
  const auto begin = static_cast<size_t>(from * 44100), end = static_cast<size_t>(to * 44100);
  if (end > samples.size() || begin >= end) return {};
  return std::vector<int16_t>(samples.begin() + static_cast<std::ptrdiff_t>(begin),
                              samples.begin() + static_cast<std::ptrdiff_t>(end));
}

class JackPipeWire : public testing::Test {
protected:
  void SetUp() override {
    REQUIRE_PIPEWIRE();
    daemon_ = std::make_unique<PipeWireDaemon>();
    ASSERT_TRUE(daemon_->Start()) << daemon_->Log();
    jack_test::UseServer("default", "physical");
  }
  std::unique_ptr<ChildProcess> Iomhost(const std::vector<std::string>& args) {
    return PipeWireDaemon::UnderPwJack(jack_test::ProgramFolder() + "iomhost", args);
  }
  // A JACK client "peer" playing a 1,000 Hz sine on "peer:out", whatever the rate.
  std::unique_ptr<ChildProcess> SinePeer() {
    auto peer = PipeWireDaemon::UnderPwJack(jack_test::ProgramFolder() + "jack_peer",
                                            {"default", "peer", "--source", "sine:1000"});
    EXPECT_TRUE(peer->WaitForOutput("ready", std::chrono::seconds(20))) << peer->Output();
    return peer;
  }

  std::unique_ptr<PipeWireDaemon> daemon_;
};

// The sink's ports are "Built-in Audio Analog Stereo Test Sink:playback_1"
// and "..._2": cut to the field, both would read the same.
TEST_F(JackPipeWire, DevicesNameEachChannelApart) {
  auto devices = Iomhost({"devices"});
  ASSERT_EQ(devices->Wait(kRunLimit), 0) << devices->Output();
  const std::string output = devices->Output();
  EXPECT_NE(output.find("\"JACK (default)\""), std::string::npos) << output;
  for (const char* name : {" capture_1\n", " capture_2\n", " playback_1\n", " playback_2\n"})
    EXPECT_EQ(Count(output, name), 1u) << name << "\n" << output;
}

TEST_F(JackPipeWire, LoopbackThroughTheSinksMonitor) {
  setenv("JCARD_INPUTS", (std::string(PipeWireDaemon::kSink) + ":monitor_1").c_str(), 1);
  auto host = Iomhost({"loopback"});
  const int code = host->Wait(kRunLimit);
  unsetenv("JCARD_INPUTS");
  EXPECT_EQ(code, 0) << host->Output();
  EXPECT_NE(host->Output().find("match:"), std::string::npos) << host->Output();
}

TEST_F(JackPipeWire, RecordsAJackClient) {
  auto peer = SinePeer();
  setenv("JCARD_INPUTS", "peer:out", 1);
  const std::string path = jack_test::TempPath("pw_record.wav");
  auto host = Iomhost({"record", "--seconds", "2", path});
  const int code = host->Wait(kRunLimit);
  unsetenv("JCARD_INPUTS");
  ASSERT_EQ(code, 0) << host->Output();
  const std::vector<int16_t> recorded = jack_test::ReadWav(path);
  std::remove(path.c_str());
  ASSERT_EQ(recorded.size(), 2u * 44100) << host->Output();
  const jack_test::Tone tone = jack_test::MeasureTone(Slice(recorded, 0.5, 2), 44100);
  EXPECT_NEAR(tone.frequency, 1000, 2);
  EXPECT_NEAR(tone.amplitude, 0.5, 0.02);
}

// The graph switches from 48,000 to 44,100 Hz during a record: the card
// follows it, so the client's 1,000 Hz stay 1,000 Hz in the file.
TEST_F(JackPipeWire, ARateChangeDuringARecordKeepsTheTonesFrequency) {
  auto peer = SinePeer();
  setenv("JCARD_INPUTS", "peer:out", 1);
  const std::string path = jack_test::TempPath("pw_rate.wav");
  auto host = Iomhost({"record", "--seconds", "4", path});
  const bool recording = jack_test::WaitUntil([&] { return FileBytes(path) > 44 + 44100 * 2; },
                                              std::chrono::seconds(60));
  EXPECT_TRUE(recording) << host->Output();
  EXPECT_TRUE(daemon_->ForceRate(44100));
  const int code = host->Wait(kRunLimit);
  unsetenv("JCARD_INPUTS");
  ASSERT_EQ(code, 0) << host->Output();
  EXPECT_NE(host->Output().find("runs at 44100 Hz now"), std::string::npos) << host->Output();
  const std::vector<int16_t> recorded = jack_test::ReadWav(path);
  std::remove(path.c_str());
  ASSERT_EQ(recorded.size(), 4u * 44100) << host->Output();
  // The last second is well after the switch.
  const jack_test::Tone tone = jack_test::MeasureTone(Slice(recorded, 3, 4), 44100);
  EXPECT_NEAR(tone.frequency, 1000, 2) << host->Output();
  EXPECT_NEAR(tone.amplitude, 0.5, 0.02);
}

// PipeWire calls jack_on_shutdown's callbacks only: the card hears of the
// daemon's end all the same, and says so once.
TEST_F(JackPipeWire, ADaemonThatQuitsDuringARecordIsReportedOnce) {
  const std::string path = jack_test::TempPath("pw_lost.wav");
  auto host = Iomhost({"record", "--seconds", "60", path});
  ASSERT_TRUE(
      jack_test::WaitUntil([&] { return FileBytes(path) > 44 + 44100; }, std::chrono::seconds(60)))
      << host->Output();
  daemon_->Stop();
  const int code = host->Wait(kRunLimit);
  EXPECT_EQ(code, kExitFailed) << host->Output();
  EXPECT_EQ(Count(host->Output(), "shut the client down"), 1u) << host->Output();
  const std::vector<int16_t> recorded = jack_test::ReadWav(path);
  std::remove(path.c_str());
  EXPECT_GE(recorded.size(), 44100u / 2) << host->Output();
}

} // namespace
