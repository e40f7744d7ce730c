// iomhost of the JACK set, run as a user runs it, against a dummy server:
// the devices it lists, what it says with no server, and record and play
// wired to another JACK program with jack_connect (the card's wiring off).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "child_process.h"
#include "dummy_server.h"
#include "signal_checks.h"
#include "wav_files.h"

namespace {

using jack_test::ChildProcess;

constexpr auto kRunLimit = std::chrono::seconds(60);
constexpr int kDeviceExitCode = 4;

ChildProcess Iomhost(const std::vector<std::string>& args) {
  return ChildProcess(jack_test::ProgramFolder() + "iomhost", args);
}

class JackIomhost : public testing::Test {
protected:
  void SetUp() override { REQUIRE_JACKD(); }

  // A 44,100 Hz server whose ports the card leaves unwired.
  void StartServer(jack_test::ServerSetup setup = {}) {
    server_ =
        std::make_unique<jack_test::DummyServer>(jack_test::UniqueServerName("iomhost"), setup);
    ASSERT_TRUE(server_->Start()) << server_->Log();
    jack_test::UseServer(server_->Name(), "none");
  }
  ChildProcess Peer(const std::vector<std::string>& options, const std::string& name = "peer") {
    std::vector<std::string> args{server_->Name(), name};
    args.insert(args.end(), options.begin(), options.end());
    return ChildProcess(jack_test::ProgramFolder() + "jack_peer", args);
  }

  std::unique_ptr<jack_test::DummyServer> server_;
};

TEST_F(JackIomhost, DevicesListsTheServerWithItsPhysicalPorts) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ChildProcess devices = Iomhost({"devices"});
  ASSERT_EQ(devices.Wait(kRunLimit), 0) << devices.Output();
  // iomhost's own wording belongs to iomhost: only the card's names are looked for.
  const std::string output = devices.Output();
  EXPECT_NE(output.find("\"JACK (" + server_->Name() + ")\""), std::string::npos) << output;
  for (const char* port :
       {"system:capture_1", "system:capture_2", "system:playback_1", "system:playback_2"})
    EXPECT_NE(output.find(port), std::string::npos) << port << "\n" << output;
}

TEST_F(JackIomhost, WithNoServerItSaysSoAndARunEndsWithTheDeviceCode) {
  const std::string absent = jack_test::UniqueServerName("absent");
  jack_test::UseServer(absent, "none");
  ChildProcess devices = Iomhost({"devices"});
  ASSERT_EQ(devices.Wait(kRunLimit), 0) << devices.Output();
  EXPECT_EQ(devices.Output().find("JACK ("), std::string::npos) << devices.Output();
  EXPECT_NE(devices.Output().find("no JACK server answers (\"" + absent + "\")"), std::string::npos)
      << devices.Output();

  const std::string path = jack_test::TempPath("absent.wav");
  struct Run {
    const char* what;
    std::vector<std::string> args;
  };
  const Run runs[] = {
      {"record", {"record", "--seconds", "1", path}},
      {"play", {"play", path}},
  };
  ASSERT_TRUE(jack_test::WriteWav(path, jack_test::CounterSignal(4410)));
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    ChildProcess host = Iomhost(run.args);
    EXPECT_EQ(host.Wait(kRunLimit), kDeviceExitCode) << host.Output();
    EXPECT_NE(host.Output().find("no JACK server answers"), std::string::npos) << host.Output();
  }
  std::remove(path.c_str());
}

// Names past what libjack takes: a server name of 300 bytes made libjack
// abort the host (134), a client name of 64 bytes made a running server
// look absent (4). Each is refused with the setting and the limit named,
// and the default used.
TEST_F(JackIomhost, NamesPastJacksLimitsAreToldAndTheDefaultsUsed) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const std::string longServer(300, 's');
  const std::string longClient(64, 'c');
  const std::string path = jack_test::TempPath("names.wav");
  struct Case {
    const char* what;
    const char* setting;
    std::string value;
    std::vector<std::string> args;
    int code;
    std::string told;
  };
  const Case cases[] = {
      {"default server",
       "JACK_DEFAULT_SERVER",
       longServer,
       {"devices"},
       0,
       "jack card: JACK_DEFAULT_SERVER is 300 bytes, longer than the 255 bytes JACK takes for a "
       "server name; the default server is \"default\""},
      {"further server",
       "JCARD_SERVERS",
       server_->Name() + "," + longServer,
       {"devices"},
       0,
       "jack card: JCARD_SERVERS: name 2 is 300 bytes, longer than the 255 bytes JACK takes for a "
       "server name; it is left out"},
      {"client",
       "JCARD_CLIENT",
       longClient,
       {"record", "--seconds", "1", path},
       0,
       "jack card: JCARD_CLIENT is 64 bytes, longer than the 63 bytes JACK takes for a client "
       "name; the client is named \"qo_asio\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    jack_test::UseServer(server_->Name(), "none");
    setenv(c.setting, c.value.c_str(), 1);
    ChildProcess host = Iomhost(c.args);
    const int code = host.Wait(kRunLimit);
    jack_test::UseServer(server_->Name(), "none");
    EXPECT_EQ(code, c.code) << host.Output();
    EXPECT_NE(host.Output().find(c.told), std::string::npos) << host.Output();
  }
  EXPECT_EQ(jack_test::ReadWav(path).size(), 44100u);
  std::remove(path.c_str());
}

// A client 2.5 s late in its periods: the test servers do not hold the
// card's open and activate for it (a synchronous jackd did, past the card's
// 2 s bound, whatever its client time-out), so the card never gives a call
// up.
TEST_F(JackIomhost, ALateClientOnTheTestServerDoesNotMakeTheCardGiveUp) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ChildProcess late = Peer({"--source", "counter", "--sleep-ms", "2500"});
  ASSERT_TRUE(late.WaitForOutput("ready", std::chrono::seconds(20))) << late.Output();
  const std::string path = jack_test::TempPath("late.wav");
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    ChildProcess host = Iomhost({"record", "--seconds", "1", path});
    EXPECT_EQ(host.Wait(kRunLimit), 0) << host.Output();
    EXPECT_EQ(host.Output().find("did not answer"), std::string::npos) << host.Output();
  }
  std::remove(path.c_str());
}

TEST_F(JackIomhost, RecordTakesWhatAnotherProgramPlaysIntoItsPort) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ChildProcess peer = Peer({"--source", "counter", "--to", "qo_asio:in_1"});
  ASSERT_TRUE(peer.WaitForOutput("ready", std::chrono::seconds(20))) << peer.Output();
  const std::string path = jack_test::TempPath("recorded.wav");
  ChildProcess host = Iomhost({"record", "--seconds", "2", path});
  ASSERT_EQ(host.Wait(kRunLimit), 0) << host.Output();
  EXPECT_TRUE(peer.WaitForOutput("wired", std::chrono::seconds(1))) << peer.Output();
  const std::vector<int16_t> recorded = jack_test::ReadWav(path);
  std::remove(path.c_str());
  ASSERT_EQ(recorded.size(), 2u * 44100) << host.Output();
  // Silence until the peer has wired itself, then the counter, unbroken.
  const jack_test::Span span = jack_test::NonSilent(recorded);
  EXPECT_GE(span.end - span.begin, 44100u);
  EXPECT_EQ(jack_test::LongestCounterRun(recorded), recorded.size() - span.begin);
}

TEST_F(JackIomhost, PlayGivesAnotherProgramTheFilesSamples) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  // The card's port exists only once the run starts; the peer wires itself
  // within a few periods of that, well inside the file's second of silence.
  const std::vector<int16_t> counter = jack_test::CounterSignal(44100 / 2);
  std::vector<int16_t> file(44100, 0);
  file.insert(file.end(), counter.begin(), counter.end());
  const std::string path = jack_test::TempPath("played.wav");
  ASSERT_TRUE(jack_test::WriteWav(path, file));
  const std::string heardPath = jack_test::TempPath("heard.raw");
  ChildProcess peer =
      Peer({"--record", std::to_string(counter.size()), heardPath, "--from", "qo_asio:out_1"});
  ASSERT_TRUE(peer.WaitForOutput("ready", std::chrono::seconds(20))) << peer.Output();
  ChildProcess host = Iomhost({"play", path});
  EXPECT_EQ(host.Wait(kRunLimit), 0) << host.Output();
  ASSERT_EQ(peer.Wait(kRunLimit), 0) << peer.Output();
  std::remove(path.c_str());
  const std::vector<int16_t> heard = jack_test::ReadRawSamples(heardPath);
  std::remove(heardPath.c_str());
  EXPECT_EQ(heard, counter);
}

// The port setting connects the card's port before the first period that
// calls a procedure: the counter the test client plays starts within one
// period plus the card's queue margin (no resampler at the server's rate),
// and the card says which ports it registered and what it connected.
TEST_F(JackIomhost, ThePortSettingRecordsAClientFromTheFirstPeriod) {
  // Short periods: a connection made after the first period would show.
  // Synchronous: under a sanitizer the card would miss most of them.
  jack_test::ServerSetup setup;
  setup.period = 32;
  setup.sync = true;
  ASSERT_NO_FATAL_FAILURE(StartServer(setup));
  ChildProcess peer = Peer({"--source", "counter"});
  ASSERT_TRUE(peer.WaitForOutput("ready", std::chrono::seconds(20))) << peer.Output();
  setenv("JCARD_INPUTS", "peer:out", 1);
  const std::string path = jack_test::TempPath("named.wav");
  ChildProcess host = Iomhost({"record", "--seconds", "1", path});
  const int code = host.Wait(kRunLimit);
  unsetenv("JCARD_INPUTS");
  ASSERT_EQ(code, 0) << host.Output();
  const std::vector<int16_t> recorded = jack_test::ReadWav(path);
  std::remove(path.c_str());
  ASSERT_EQ(recorded.size(), 44100u) << host.Output();
  const size_t period = static_cast<size_t>(setup.period), margin = 8;
  const jack_test::Span span = jack_test::NonSilent(recorded);
  EXPECT_LE(span.begin, period + margin);
  EXPECT_EQ(jack_test::LongestCounterRun(recorded), recorded.size() - span.begin);
  EXPECT_NE(host.Output().find("jack card: client \"qo_asio\" on server \"" + server_->Name() +
                               "\": qo_asio:in_1 from peer:out"),
            std::string::npos)
      << host.Output();
}

// --connect hands the card the port to record from: the client's tone is in
// the file, and the status line names the port, not the physical one.
TEST_F(JackIomhost, ConnectRecordsTheNamedPortAndSaysSo) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ChildProcess peer = Peer({"--source", "sine:1000"});
  ASSERT_TRUE(peer.WaitForOutput("ready", std::chrono::seconds(20))) << peer.Output();
  const std::string path = jack_test::TempPath("connected.wav");
  ChildProcess host = Iomhost({"record", "--connect", "peer:out", "--seconds", "2", path});
  ASSERT_EQ(host.Wait(kRunLimit), 0) << host.Output();
  const std::vector<int16_t> recorded = jack_test::ReadWav(path);
  std::remove(path.c_str());
  ASSERT_EQ(recorded.size(), 2u * 44100) << host.Output();
  const jack_test::Tone tone =
      jack_test::MeasureTone(std::vector<int16_t>(recorded.begin() + 22050, recorded.end()), 44100);
  EXPECT_NEAR(tone.frequency, 1000, 2);
  EXPECT_NEAR(tone.amplitude, 0.5, 0.02);
  EXPECT_NE(host.Output().find("recording input 0 from peer:out of \"JACK (" + server_->Name()),
            std::string::npos)
      << host.Output();
}

// A port that is not there ends the run with the device code before
// anything is recorded or played, and the ports there are are named.
TEST_F(JackIomhost, AWrongPortEndsTheRunBeforeItStartsAndNamesThePorts) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ChildProcess peer = Peer({"--source", "sine:1000"});
  ASSERT_TRUE(peer.WaitForOutput("ready", std::chrono::seconds(20))) << peer.Output();
  const std::string path = jack_test::TempPath("misspelled.wav");
  const std::string tone = jack_test::TempPath("tone.wav");
  ASSERT_TRUE(jack_test::WriteWav(tone, jack_test::CounterSignal(4410)));
  struct Run {
    const char* what;
    std::vector<std::string> args;
    std::string missing;
    std::vector<const char*> present;
  };
  const Run runs[] = {
      {"record",
       {"record", "--connect", "peer:otu", "--seconds", "1", path},
       "\"peer:otu\"",
       {"peer:out", "system:capture_1", "system:capture_2"}},
      {"one of two channels",
       {"record", "--channel", "0,1", "--connect", "peer:out,nosuch:port", path},
       "\"nosuch:port\"",
       {"peer:out"}},
      {"play",
       {"play", "--connect", "system:playback_1,system:playbak_2", tone},
       "\"system:playbak_2\"",
       {"system:playback_1", "system:playback_2"}},
      {"loopback",
       {"loopback", "--connect", "system:playback_1,nosuch:out"},
       "\"nosuch:out\"",
       {"peer:out"}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    ChildProcess host = Iomhost(run.args);
    EXPECT_EQ(host.Wait(kRunLimit), kDeviceExitCode) << host.Output();
    const std::string output = host.Output();
    EXPECT_NE(output.find("has no port " + run.missing), std::string::npos) << output;
    for (const char* port : run.present)
      EXPECT_NE(output.find(port), std::string::npos) << port << "\n" << output;
    // iomhost's own line names what it asked for.
    const size_t error = output.find("iomhost: error: no ");
    ASSERT_NE(error, std::string::npos) << output;
    const std::string line = output.substr(error, output.find('\n', error) - error);
    EXPECT_NE(line.find("is missing (JCARD_"), std::string::npos) << line;
    EXPECT_NE(line.find(run.missing.substr(1, run.missing.size() - 2)), std::string::npos) << line;
    EXPECT_EQ(output.find("recording"), std::string::npos) << output;
    EXPECT_EQ(output.find("playing"), std::string::npos) << output;
    EXPECT_EQ(jack_test::ReadWav(path).size(), 0u);
  }
  std::remove(tone.c_str());
}

// Two channels in one file, each from its own client: each tone lands on
// its channel, in the order of --channel.
TEST_F(JackIomhost, TwoChannelsTakeTwoClientsTonesEachOnItsOwn) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ChildProcess low = Peer({"--source", "sine:500"}, "low");
  ChildProcess high = Peer({"--source", "sine:2000"}, "high");
  ASSERT_TRUE(low.WaitForOutput("ready", std::chrono::seconds(20))) << low.Output();
  ASSERT_TRUE(high.WaitForOutput("ready", std::chrono::seconds(20))) << high.Output();
  const std::string path = jack_test::TempPath("two.wav");
  ChildProcess host = Iomhost(
      {"record", "--channel", "1,0", "--connect", "high:out,low:out", "--seconds", "2", path});
  ASSERT_EQ(host.Wait(kRunLimit), 0) << host.Output();
  const std::vector<std::vector<int16_t>> lanes = jack_test::ReadWavChannels(path, 2);
  std::remove(path.c_str());
  ASSERT_EQ(lanes.size(), 2u) << host.Output();
  const double expected[] = {2000, 500};
  for (size_t lane = 0; lane < 2; ++lane) {
    SCOPED_TRACE(lane);
    ASSERT_EQ(lanes[lane].size(), 2u * 44100);
    const jack_test::Tone tone = jack_test::MeasureTone(
        std::vector<int16_t>(lanes[lane].begin() + 22050, lanes[lane].end()), 44100);
    EXPECT_NEAR(tone.frequency, expected[lane], 2);
    EXPECT_NEAR(tone.amplitude, 0.5, 0.02);
  }
  EXPECT_NE(host.Output().find("recording inputs 1 from high:out, 0 from low:out"),
            std::string::npos)
      << host.Output();
}

// A played channel may go to several ports: both clients hear the file.
TEST_F(JackIomhost, PlayGoesToEveryPortOfConnect) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const std::vector<int16_t> counter = jack_test::CounterSignal(44100 / 2);
  std::vector<int16_t> file(44100 / 10, 0);
  file.insert(file.end(), counter.begin(), counter.end());
  const std::string path = jack_test::TempPath("both.wav");
  ASSERT_TRUE(jack_test::WriteWav(path, file));
  const std::string leftPath = jack_test::TempPath("left.raw");
  const std::string rightPath = jack_test::TempPath("right.raw");
  ChildProcess left = Peer({"--record", std::to_string(counter.size()), leftPath}, "left");
  ChildProcess right = Peer({"--record", std::to_string(counter.size()), rightPath}, "right");
  ASSERT_TRUE(left.WaitForOutput("ready", std::chrono::seconds(20))) << left.Output();
  ASSERT_TRUE(right.WaitForOutput("ready", std::chrono::seconds(20))) << right.Output();
  ChildProcess host = Iomhost({"play", "--connect", "left:in,right:in", path});
  EXPECT_EQ(host.Wait(kRunLimit), 0) << host.Output();
  ASSERT_EQ(left.Wait(kRunLimit), 0) << left.Output();
  ASSERT_EQ(right.Wait(kRunLimit), 0) << right.Output();
  std::remove(path.c_str());
  EXPECT_EQ(jack_test::ReadRawSamples(leftPath), counter);
  EXPECT_EQ(jack_test::ReadRawSamples(rightPath), counter);
  std::remove(leftPath.c_str());
  std::remove(rightPath.c_str());
  EXPECT_NE(host.Output().find("on output 0 to left:in and right:in of"), std::string::npos)
      << host.Output();
  EXPECT_NE(host.Output().find("qo_asio:out_1 to left:in and right:in"), std::string::npos)
      << host.Output();
}

// -q leaves nothing on success, the card's own lines included.
TEST_F(JackIomhost, QuietLeavesNothingOnSuccess) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ChildProcess peer = Peer({"--source", "sine:1000"});
  ASSERT_TRUE(peer.WaitForOutput("ready", std::chrono::seconds(20))) << peer.Output();
  const std::string path = jack_test::TempPath("quiet.wav");
  ChildProcess loud = Iomhost({"record", "--connect", "peer:out", "--seconds", "0.5", path});
  ASSERT_EQ(loud.Wait(kRunLimit), 0) << loud.Output();
  EXPECT_NE(loud.Output().find("jack card: client"), std::string::npos) << loud.Output();
  ChildProcess quiet = Iomhost({"-q", "record", "--connect", "peer:out", "--seconds", "0.5", path});
  ASSERT_EQ(quiet.Wait(kRunLimit), 0) << quiet.Output();
  EXPECT_EQ(quiet.Output(), "");
  EXPECT_EQ(jack_test::ReadWav(path).size(), 22050u);
  std::remove(path.c_str());
}

} // namespace
