// iomhost of the JACK set against a server that fails under it, as a user
// meets it: killed during a play and during a record, frozen (SIGSTOP)
// during a record and before a device list, and late clients that make
// xruns. Every run must end by itself, in about its own time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "child_process.h"
#include "dummy_server.h"
#include "run_checks.h"
#include "signal_checks.h"
#include "wav_files.h"

namespace {

using Clock = std::chrono::steady_clock;
using jack_test::ChildProcess;
using jack_test::Count;
using jack_test::FileBytes;

constexpr auto kRunLimit = std::chrono::seconds(90);
constexpr int kExitFailed = 1;
// iomhost's own limits: a record ends after this long without a sample, a
// play is given up this long after its length.
constexpr double kStallSeconds = 10;
constexpr double kPlayGraceSeconds = 30;
// The card's bound on a call that waits on the server.
constexpr double kBoundSeconds = 2;

ChildProcess Iomhost(const std::vector<std::string>& args) {
  return ChildProcess(jack_test::ProgramFolder() + "iomhost", args);
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class JackServerFaults : public testing::Test {
protected:
  void SetUp() override { REQUIRE_JACKD(); }

  // Each test's server has a name of its own: a new server under a killed
  // one's name may not be found by a new process at once.
  void StartServer(const std::string& name, jack_test::ServerSetup setup = {}) {
    server_ = std::make_unique<jack_test::DummyServer>(jack_test::UniqueServerName(name), setup);
    ASSERT_TRUE(server_->Start()) << server_->Log();
    jack_test::UseServer(server_->Name(), "none");
  }
  std::vector<std::string> PeerArgs(const std::vector<std::string>& options) {
    std::vector<std::string> args{server_->Name(), "peer"};
    args.insert(args.end(), options.begin(), options.end());
    return args;
  }
  ChildProcess Peer(const std::vector<std::string>& options) {
    return ChildProcess(jack_test::ProgramFolder() + "jack_peer", PeerArgs(options));
  }
  // Starts a record, of a counter the peer plays when there is one, and
  // waits until half a second of it is in the file.
  void StartRecord(std::unique_ptr<ChildProcess>* peer, std::unique_ptr<ChildProcess>* host,
                   const std::string& path, const std::string& seconds) {
    if (peer != nullptr) {
      *peer =
          std::make_unique<ChildProcess>(jack_test::ProgramFolder() + "jack_peer",
                                         PeerArgs({"--source", "counter", "--to", "qo_asio:in_1"}));
      ASSERT_TRUE((*peer)->WaitForOutput("ready", std::chrono::seconds(20))) << (*peer)->Output();
    }
    *host = std::make_unique<ChildProcess>(
        jack_test::ProgramFolder() + "iomhost",
        std::vector<std::string>{"record", "--seconds", seconds, path});
    ASSERT_TRUE(jack_test::WaitUntil([&] { return FileBytes(path) > 44 + 44100; },
                                     std::chrono::seconds(60)))
        << (*host)->Output();
  }

  // A killed server keeps its place among the machine's eight until one of
  // its name starts again.
  void GivePlaceBack() { EXPECT_TRUE(server_->Start()) << server_->Log(); }

  // A thawed server is listed again at once.
  void ExpectServedAgain() {
    ChildProcess devices = Iomhost({"devices"});
    EXPECT_EQ(devices.Wait(kRunLimit), 0) << devices.Output();
    EXPECT_NE(devices.Output().find("\"JACK (" + server_->Name() + ")\""), std::string::npos)
        << devices.Output();
  }

  std::unique_ptr<jack_test::DummyServer> server_;
};

TEST_F(JackServerFaults, APlayWhoseServerIsKilledEndsAtItsLength) {
  ASSERT_NO_FATAL_FAILURE(StartServer("play"));
  const double length = 5;
  const std::string path = jack_test::TempPath("lost_play.wav");
  ASSERT_TRUE(
      jack_test::WriteWav(path, jack_test::CounterSignal(static_cast<size_t>(length * 44100))));
  // A tenth of a second heard by another client: the play runs.
  const std::string heardPath = jack_test::TempPath("lost_play.raw");
  ChildProcess peer = Peer({"--record", "4410", heardPath, "--from", "qo_asio:out_1"});
  ASSERT_TRUE(peer.WaitForOutput("ready", std::chrono::seconds(20))) << peer.Output();
  const auto start = Clock::now();
  ChildProcess host = Iomhost({"play", path});
  ASSERT_EQ(peer.Wait(kRunLimit), 0) << peer.Output() << host.Output();
  std::remove(heardPath.c_str());
  server_->Kill();
  const int code = host.Wait(kRunLimit);
  const double took = SecondsSince(start);
  std::remove(path.c_str());
  EXPECT_EQ(code, 0) << host.Output();
  // The card's own clock plays the rest in its time: not at once, and well
  // before iomhost would give up.
  EXPECT_GT(took, length - 1) << host.Output();
  EXPECT_LT(took, length + kPlayGraceSeconds / 3) << host.Output();
  EXPECT_EQ(Count(host.Output(), "shut the client down"), 1u) << host.Output();
  GivePlaceBack();
}

TEST_F(JackServerFaults, ARecordWhoseServerIsKilledFailsWithWhatCameBefore) {
  ASSERT_NO_FATAL_FAILURE(StartServer("record"));
  const std::string path = jack_test::TempPath("lost_record.wav");
  std::unique_ptr<ChildProcess> peer, host;
  ASSERT_NO_FATAL_FAILURE(StartRecord(&peer, &host, path, "60"));
  const auto killed = Clock::now();
  server_->Kill();
  const int code = host->Wait(kRunLimit);
  const double took = SecondsSince(killed);
  EXPECT_EQ(code, kExitFailed) << host->Output();
  EXPECT_LT(took, kStallSeconds + 15) << host->Output();
  EXPECT_EQ(Count(host->Output(), "shut the client down"), 1u) << host->Output();
  // A complete file of the counter that came, no made-up silence after it.
  const std::vector<int16_t> recorded = jack_test::ReadWav(path);
  std::remove(path.c_str());
  ASSERT_GE(recorded.size(), 44100u / 2) << host->Output();
  const jack_test::Span span = jack_test::NonSilent(recorded);
  EXPECT_EQ(span.end, recorded.size());
  EXPECT_EQ(jack_test::LongestCounterRun(recorded), recorded.size() - span.begin);
  GivePlaceBack();
}

TEST_F(JackServerFaults, ARecordWhoseServerFreezesEndsWithinTheBound) {
  ASSERT_NO_FATAL_FAILURE(StartServer("frozen_record"));
  const std::string path = jack_test::TempPath("frozen_record.wav");
  std::unique_ptr<ChildProcess> host;
  ASSERT_NO_FATAL_FAILURE(StartRecord(nullptr, &host, path, "6"));
  const auto frozen = Clock::now();
  server_->Freeze();
  const int code = host->Wait(kRunLimit);
  const double took = SecondsSince(frozen);
  server_->Thaw();
  EXPECT_EQ(code, kExitFailed) << host->Output();
  // The stall, then StopAll and the exit, each call given up after the bound.
  EXPECT_LT(took, kStallSeconds + 3 * kBoundSeconds + 10) << host->Output();
  EXPECT_EQ(Count(host->Output(), "did not answer"), 1u) << host->Output();
  const std::vector<int16_t> recorded = jack_test::ReadWav(path);
  std::remove(path.c_str());
  EXPECT_GE(recorded.size(), 44100u / 2) << host->Output();
  ExpectServedAgain();
}

TEST_F(JackServerFaults, DevicesOfAFrozenServerReturnWithinTheBound) {
  ASSERT_NO_FATAL_FAILURE(StartServer("frozen_devices"));
  server_->Freeze();
  const auto start = Clock::now();
  ChildProcess devices = Iomhost({"devices"});
  const int code = devices.Wait(kRunLimit);
  const double took = SecondsSince(start);
  server_->Thaw();
  EXPECT_EQ(code, 0) << devices.Output();
  EXPECT_LT(took, kBoundSeconds + 10) << devices.Output();
  EXPECT_EQ(devices.Output().find("\"JACK ("), std::string::npos) << devices.Output();
  EXPECT_EQ(Count(devices.Output(), "did not answer within"), 1u) << devices.Output();
  ExpectServedAgain();
}

// A late client makes xruns on an asynchronous server: the card says so
// while the run goes on, at most about once a second, not only at its end.
TEST_F(JackServerFaults, XrunsAreReportedDuringTheRunAtMostOnceASecond) {
  ASSERT_NO_FATAL_FAILURE(StartServer("xruns"));
  // The late client joins once the run has started: a server busy with
  // xruns may turn a new client away.
  const double seconds = 6;
  const std::string path = jack_test::TempPath("xruns.wav");
  const auto start = Clock::now();
  ChildProcess host = Iomhost({"record", "--seconds", "6", path});
  ASSERT_TRUE(host.WaitForOutput("jack card: client \"", std::chrono::seconds(30)))
      << host.Output();
  ChildProcess late = Peer({"--source", "counter", "--sleep-ms", "30"});
  ASSERT_TRUE(late.WaitForOutput("ready", std::chrono::seconds(20))) << late.Output();
  ASSERT_TRUE(host.WaitForOutput("xrun", std::chrono::seconds(30))) << host.Output();
  EXPECT_TRUE(host.Running()) << "reported only as the run ended\n" << host.Output();
  EXPECT_EQ(host.Wait(kRunLimit), 0) << host.Output();
  const double took = SecondsSince(start);
  std::remove(path.c_str());
  const size_t reports = Count(host.Output(), " on server \"" + server_->Name() + "\"\n");
  EXPECT_GE(reports, 2u) << host.Output();
  EXPECT_LE(static_cast<double>(reports), took + 2) << host.Output();
  EXPECT_GE(took, seconds);
}

} // namespace
