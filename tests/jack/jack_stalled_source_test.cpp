// A disk that stalls under a play, through the module on the JACK card: the
// file's reads block at a gate the test holds (this program's own `read`
// stands in front of libc's for that file's descriptor). While the gate is
// held a capture stream of the same run keeps receiving bytes, period after
// period: JACK's thread never waits for the file. Once the gate opens the
// file, at the server's rate, comes out whole and in order with one run of
// silence where the stall was, and the decoder names the stream and the
// samples it could not give on standard error.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <iom/iom.h>

#include "card_fixture.h"
#include "child_process.h"
#include "dummy_server.h"
#include "signal_checks.h"
#include "stderr_capture.h"
#include "wav_files.h"

namespace {

// The gate in front of one descriptor's reads.
struct Gate {
  std::atomic<int> fd{-1};
  std::mutex lock;
  std::condition_variable changed;
  bool closed = false;
  bool readWaiting = false;

  void Pass() {
    std::unique_lock<std::mutex> hold(lock);
    readWaiting = closed;
    changed.notify_all();
    changed.wait(hold, [&] { return !closed; });
    readWaiting = false;
  }
  void Close() {
    std::lock_guard<std::mutex> hold(lock);
    closed = true;
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    closed = false;
    changed.notify_all();
  }
  bool WaitForARead(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, limit, [&] { return readWaiting; });
  }
};

Gate gate;

} // namespace

// Exported in spite of the build's hidden default, so that libsndfile's calls come here.
extern "C" __attribute__((visibility("default"))) ssize_t read(int fd, void* buffer, size_t count) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  if (fd >= 0 && fd == gate.fd.load()) gate.Pass();
  return real(fd, buffer, count);
}

namespace {

constexpr int kRate = 44100; // the server's and the file's: no conversion
constexpr auto kLimit = std::chrono::seconds(60);

// A descriptor this process holds open on `path`; -1 for none.
int DescriptorOf(const std::string& path) {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  int found = -1;
  while (dirent* entry = readdir(folder)) {
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length > 0 && std::string(target, static_cast<size_t>(length)) == path)
      found = std::atoi(entry->d_name);
  }
  closedir(folder);
  return found;
}

std::atomic<uint64_t> capturedBytes{0};

int32_t IOM_CALL OnData(uint32_t, const void*, int32_t bytes) {
  if (bytes > 0) capturedBytes.fetch_add(static_cast<uint64_t>(bytes));
  return 0;
}
int32_t IOM_CALL OnEvent(uint32_t, int32_t) { return 0; }

// Samples 1 .. 32767 over and over: never 0, so silence stands out.
std::vector<int16_t> Ramp(size_t count) {
  std::vector<int16_t> samples(count);
  for (size_t n = 0; n < count; ++n) samples[n] = static_cast<int16_t>(n % 32767 + 1);
  return samples;
}

// The module of this folder, on the JACK card, with one playback and one
// capture stream on channel 0.
class ModuleRun {
public:
  bool Open(const std::string& file) {
    module_ = dlopen((jack_test::ProgramFolder() + "qo_asio.iom").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) return false;
    auto getTheDriver = reinterpret_cast<IOM_PFN_GET_THE_DRIVER>(dlsym(module_, "GetTheDriver"));
    driver_.hostVersion[0] = 0;
    driver_.hostVersion[1] = 1;
    if (getTheDriver == nullptr || getTheDriver(&driver_) != IOM_OK) return false;
    context_ = driver_.driverContext;
    if (driver_.pfnRescanDevices(context_) != IOM_OK) return false;
    // Playback first: only a playback attach that opens the device sets up the decoder.
    for (int n = 0; n < 2; ++n) {
      IOM_STREAM& block = blocks_[n];
      std::memset(&block, 0, sizeof block);
      block.kind = n == 0 ? 1 : IOM_STREAM_CAPTURE;
      block.userData = static_cast<uint32_t>(n);
      block.dataCallback = n == 0 ? nullptr : &OnData;
      block.eventCallback = n == 0 ? &OnEvent : nullptr;
      if (driver_.pfnOpenStream(context_, &block) != IOM_OK) return false;
      opened_ = n + 1;
      if (n == 0 && block.pfnSetSource(&block, file.c_str()) != IOM_OK) return false;
      if (driver_.pfnAttachStream(context_, &block) != IOM_OK) return false;
    }
    return driver_.pfnStartAll(context_, 0) == IOM_OK &&
           blocks_[0].pfnPlay(&blocks_[0], 1) == IOM_OK;
  }
  ~ModuleRun() {
    if (context_ != nullptr) {
      driver_.pfnStopAll(context_, 0);
      for (int n = 0; n < opened_; ++n) driver_.pfnCloseStream(context_, &blocks_[n]);
    }
  }

private:
  void* module_ = nullptr;
  IOM_DRIVER driver_{};
  void* context_ = nullptr;
  IOM_STREAM blocks_[2]{};
  int opened_ = 0;
};

TEST(JackStalledSource, AStalledFileDelaysOnlyItsOwnStreamAndLosesNothing) {
  REQUIRE_JACKD();
  jack_test::DummyServer server(jack_test::UniqueServerName("stall"), {});
  ASSERT_TRUE(server.Start()) << server.Log();
  jack_test::UseServer(server.Name(), "none");
  setenv("DECODER_READ_AHEAD_MS", "300", 1);
  unsetenv("DECODER_WAIT_FOR_DATA");

  // A second of silence lets the recorder wire itself; then the ramp.
  const std::vector<int16_t> ramp = Ramp(5 * kRate);
  std::vector<int16_t> file(kRate, 0);
  file.insert(file.end(), ramp.begin(), ramp.end());
  const std::string path = jack_test::TempPath("stalled.wav");
  ASSERT_TRUE(jack_test::WriteWav(path, file));
  const size_t heardFrames = ramp.size() + 4 * kRate; // the ramp, the stall and silence
  const std::string heardPath = jack_test::TempPath("stalled_heard.raw");
  jack_test::ChildProcess recorder(jack_test::ProgramFolder() + "jack_peer",
                                   {server.Name(), "recorder", "--record",
                                    std::to_string(heardFrames), heardPath, "--from",
                                    "qo_asio:out_1"});
  ASSERT_TRUE(recorder.WaitForOutput("ready", std::chrono::seconds(20))) << recorder.Output();
  jack_test::ChildProcess feeder(
      jack_test::ProgramFolder() + "jack_peer",
      {server.Name(), "feeder", "--source", "counter", "--to", "qo_asio:in_1"});
  ASSERT_TRUE(feeder.WaitForOutput("ready", std::chrono::seconds(20))) << feeder.Output();

  jack_test::StderrCapture errors;
  std::string report;
  {
    ModuleRun run;
    ASSERT_TRUE(run.Open(path));
    const int fd = DescriptorOf(path);
    ASSERT_GE(fd, 0) << "the decoder holds the file open";
    // Two seconds into the run, a second of the ramp played: the stall.
    ASSERT_TRUE(jack_test::WaitUntil([] { return capturedBytes.load() >= 2u * 2 * kRate; }));
    gate.Close();
    gate.fd.store(fd);
    const bool stalled = gate.WaitForARead(std::chrono::seconds(20));
    if (!stalled) gate.Open();
    ASSERT_TRUE(stalled) << "the read-ahead read the file again";
    // A second and a half of capture, ten periods at a time, while the read
    // still waits: the ring (300 ms) runs dry well within it.
    const uint64_t periodBytes = 2 * 256;
    for (int step = 0; step < 26; ++step) {
      const uint64_t before = capturedBytes.load();
      const bool moved =
          jack_test::WaitUntil([&] { return capturedBytes.load() >= before + 10 * periodBytes; });
      if (!moved) gate.Open();
      ASSERT_TRUE(moved) << "no capture during the stall, step " << step;
    }
    {
      std::lock_guard<std::mutex> hold(gate.lock);
      EXPECT_TRUE(gate.readWaiting) << "the gated read returned early";
    }
    gate.Open();
    ASSERT_EQ(recorder.Wait(kLimit), 0) << recorder.Output();
    gate.fd.store(-1);
    // The report comes from the read-ahead thread once the samples are missed.
    ASSERT_TRUE(jack_test::WaitUntil([&] {
      return errors.Text().find("decoder: stream ") != std::string::npos;
    })) << errors.Text();
  }
  report = errors.Text();
  feeder.Terminate();
  std::remove(path.c_str());
  const std::vector<int16_t> heard = jack_test::ReadRawSamples(heardPath);
  std::remove(heardPath.c_str());
  ASSERT_EQ(heard.size(), heardFrames);

  // The ramp up to the stall, one run of silence, the rest of the ramp.
  size_t stallAt = 0;
  while (stallAt < heard.size() && heard[stallAt] != 0) ++stallAt;
  size_t resumeAt = stallAt;
  while (resumeAt < heard.size() && heard[resumeAt] == 0) ++resumeAt;
  const size_t silence = resumeAt - stallAt;
  ASSERT_GT(stallAt, 0u);
  ASSERT_LT(stallAt, ramp.size()) << "no stall was heard";
  EXPECT_GT(silence, static_cast<size_t>(kRate)) << "the stall was held for more than a second";
  ASSERT_GE(heard.size(), resumeAt + (ramp.size() - stallAt));
  EXPECT_EQ(std::vector<int16_t>(heard.begin(), heard.begin() + static_cast<long>(stallAt)),
            std::vector<int16_t>(ramp.begin(), ramp.begin() + static_cast<long>(stallAt)));
  EXPECT_EQ(
      std::vector<int16_t>(heard.begin() + static_cast<long>(resumeAt),
                           heard.begin() + static_cast<long>(resumeAt + ramp.size() - stallAt)),
      std::vector<int16_t>(ramp.begin() + static_cast<long>(stallAt), ramp.end()))
      << "the ramp goes on where it stopped";
  for (size_t n = resumeAt + ramp.size() - stallAt; n < heard.size(); ++n)
    ASSERT_EQ(heard[n], 0) << "after the end, at " << n;

  // One report line per second at most; the last one's total is the silence.
  const std::regex line("decoder: stream ([0-9]+) \\((.*)\\): ([0-9]+) samples were not decoded in "
                        "time and were not given \\(([0-9]+) in all\\)");
  uint64_t total = 0;
  int lines = 0;
  for (std::sregex_iterator it(report.begin(), report.end(), line), end; it != end; ++it) {
    EXPECT_NE((*it)[1].str(), "0");
    EXPECT_EQ((*it)[2].str(), path);
    total = std::stoull((*it)[4].str());
    ++lines;
  }
  EXPECT_GE(lines, 1) << report;
  EXPECT_EQ(total, silence) << report;
}

} // namespace
