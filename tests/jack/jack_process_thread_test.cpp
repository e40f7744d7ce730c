// What JACK's process thread does inside the card's process callback during a
// steady play-and-record run at 48,000 Hz, counted by a preloaded probe
// (process_thread_probe.c) after a warm-up: mutex locks, allocations and
// frees, file I/O and writes to a terminal, sleeps and waits must all be
// zero, the play's end included, under jackd and under PipeWire's JACK. Each
// count names the libraries of its call chain: the card's own
// (libbassasio.so) are checked apart, so that a failure says whose it is.
// Not under a sanitizer, whose allocator and locks are its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "child_process.h"
#include "dummy_server.h"
#include "pipewire_daemon.h"
#include "wav_files.h"

namespace {

using jack_test::ChildProcess;
using jack_test::PipeWireDaemon;

constexpr auto kRunLimit = std::chrono::seconds(60);

struct Tally {
  std::string kind; // lock, allocation, file, sleep, wait
  std::string function;
  uint64_t count = 0;
  std::vector<std::string> chain; // libraries, innermost first
};

struct Report {
  bool read = false;
  uint64_t periods = 0;
  std::vector<Tally> tallies;
  std::string text;
};

Report ReadReport(const std::string& path) {
  Report report;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    report.text += line + "\n";
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "periods") {
      report.read = static_cast<bool>(words >> report.periods);
      continue;
    }
    Tally tally;
    tally.kind = first;
    words >> tally.function >> tally.count;
    for (std::string library; words >> library;) tally.chain.push_back(library);
    report.tallies.push_back(tally);
  }
  return report;
}

// The first library of the chain that is neither the probe nor the C or C++
// runtime: the one that made the call.
std::string Maker(const Tally& tally) {
  for (const std::string& library : tally.chain) {
    bool runtime = false;
    for (const char* name :
         {"libjack_process_probe", "libc.so", "libstdc++.so", "libgcc_s.so", "libm.so", "ld-linux"})
      runtime = runtime || library.rfind(name, 0) == 0;
    if (!runtime) return library;
  }
  return "?";
}

// A 3 s tone at 44,100 Hz: the module's plays go through the resampler.
std::string ToneFile() {
  std::vector<int16_t> samples(3 * 44100);
  for (size_t n = 0; n < samples.size(); ++n)
    samples[n] =
        static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * static_cast<double>(n) / 44100));
  const std::string path = jack_test::TempPath("rt_tone.wav");
  return jack_test::WriteWav(path, samples) ? path : std::string();
}

// A run with the probe preloaded; its report. The warm-up (50 periods,
// 0.27 s) leaves the start-up out and the play's end in.
Report Probed(const std::string& name,
              const std::function<std::unique_ptr<ChildProcess>()>& start) {
  const std::string out = jack_test::TempPath(name + ".probe");
  std::remove(out.c_str());
  setenv("LD_PRELOAD", (jack_test::ProgramFolder() + "libjack_process_probe.so").c_str(), 1);
  setenv("JACK_PROBE_OUT", out.c_str(), 1);
  setenv("JACK_PROBE_WARMUP", "50", 1);
  std::unique_ptr<ChildProcess> host = start();
  unsetenv("LD_PRELOAD");
  unsetenv("JACK_PROBE_OUT");
  unsetenv("JACK_PROBE_WARMUP");
  const int code = host->Wait(kRunLimit);
  EXPECT_EQ(code, 0) << host->Output();
  Report report = ReadReport(out);
  std::remove(out.c_str());
  return report;
}

// Zero of every kind, and of the card's own apart.
void ExpectNothingBlocks(const Report& report) {
  ASSERT_TRUE(report.read) << "no report from the probe";
  EXPECT_GT(report.periods, 50u) << report.text;
  uint64_t card = 0;
  uint64_t total = 0;
  for (const Tally& tally : report.tallies) {
    total += tally.count;
    if (Maker(tally) == "libbassasio.so") card += tally.count;
  }
  EXPECT_EQ(card, 0u) << "the card's own calls:\n" << report.text;
  EXPECT_EQ(total, 0u) << report.text;
}

std::unique_ptr<ChildProcess> Program(const std::string& name,
                                      const std::vector<std::string>& args) {
  return std::make_unique<ChildProcess>(jack_test::ProgramFolder() + name, args);
}

class JackProcessThread : public testing::Test {
protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator and locks are its own";
#endif
    REQUIRE_JACKD();
    tone_ = ToneFile();
    ASSERT_FALSE(tone_.empty());
  }
  void TearDown() override {
    if (!tone_.empty()) std::remove(tone_.c_str());
  }

  // A 48,000 Hz server with `ports` physical ports each way; out_<n> wired to in_<n>.
  void StartServer(int ports) {
    jack_test::ServerSetup setup;
    setup.rate = 48000;
    setup.captures = ports;
    setup.playbacks = ports;
    server_ = std::make_unique<jack_test::DummyServer>(jack_test::UniqueServerName("rt"), setup);
    ASSERT_TRUE(server_->Start()) << server_->Log();
    jack_test::UseServer(server_->Name(), "loopback");
  }

  std::string tone_;
  std::unique_ptr<jack_test::DummyServer> server_;
};

// A file played on out_n and recorded from in_n, to the plays' end: one
// channel each way through iomhost, eight through the module_host.
TEST_F(JackProcessThread, PlayAndRecordNeitherLockAllocateNorWait) {
  const struct {
    const char* name;
    int channels;
  } cases[] = {{"iomhost loopback, 1 + 1", 1}, {"module_host, 8 + 8", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartServer(c.channels));
    const std::string tone = tone_;
    const int channels = c.channels;
    ExpectNothingBlocks(Probed("play_record", [&] {
      return channels == 1 ? Program("iomhost", {"loopback", tone})
                           : Program("module_host", {std::to_string(channels), tone});
    }));
    server_.reset();
  }
}

// The card's own calls from inside a procedure: pause, unpause, disable,
// stop and free, each without the card's lock.
TEST_F(JackProcessThread, ProceduresCallingTheCardNeitherLockAllocateNorWait) {
  ASSERT_NO_FATAL_FAILURE(StartServer(2));
  ExpectNothingBlocks(Probed("card", [] { return Program("card_host", {}); }));
}

// Capture alone: the card and the module's capture feed, no decoder.
TEST_F(JackProcessThread, ARecordNeitherLocksAllocatesNorWaits) {
  ASSERT_NO_FATAL_FAILURE(StartServer(1));
  const std::string path = jack_test::TempPath("rt_record.wav");
  ExpectNothingBlocks(Probed("record", [&] {
    return Program("iomhost", {"record", "--seconds", "3", path});
  }));
  std::remove(path.c_str());
}

TEST_F(JackProcessThread, UnderPipeWirePlayAndRecordNeitherLockAllocateNorWait) {
  REQUIRE_PIPEWIRE();
  PipeWireDaemon daemon;
  ASSERT_TRUE(daemon.Start()) << daemon.Log();
  jack_test::UseServer("default", "loopback");
  const std::string tone = tone_;
  ExpectNothingBlocks(Probed("pipewire", [&] {
    return PipeWireDaemon::UnderPwJack(jack_test::ProgramFolder() + "iomhost", {"loopback", tone});
  }));
}

} // namespace
