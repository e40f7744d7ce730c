// The JACK card's process callback per period, with the unchanged module on
// it: N output channels each playing a 44,100 Hz WAV file (the module's feed
// calls the decoder in the callback) and N input channels each captured (the
// module's feed fills its ring), on dummy servers at 44,100 Hz (no rate
// conversion) and 48,000 Hz (every channel through the resampler), with the
// decoder's read-ahead on and off (DECODER_READ_AHEAD_MS 300 and 0), and on
// over a stalling disk: every sixth read of the files, by any thread but
// JACK's, takes 400 ms longer (the program's own `read` stands in front of
// libc's for the files' descriptors).
//
// The floor, measured in the same run beside it: a JACK client of the bench
// with the same N ports each way whose callback only copies each input port
// to an output port; it also counts the server's xruns while the card is timed.
//
// Each case runs in a child process of its own, so that the module, the
// card and the decoder start afresh and read their settings anew.
//
//   jack_period_bench [--seconds S] [--quick] [--rate R] [--channels N] [--baseline DIR]
//     --seconds S     measured time per case (default 5)
//     --quick         1 channel only, 0.3 s per case: the build's check that it runs
//     --rate R        only the server at R Hz (44100 or 48000)
//     --channels N    only N channels each way (1 to 64)
//     --baseline DIR  each case also with the JACK set of another build
//                     (DIR holds its qo_asio.iom), in the same run
//
// Exits 77 (skipped) when jackd is not installed.
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "iom/iom.h"
#include "process_timer.h"
#include "wav/wav.h"

namespace {

constexpr int kPeriod = 256;
constexpr int kMostChannels = 64;
constexpr int kSkipped = 77;
constexpr double kWarmUpSeconds = 0.5;

enum class Disk { kReadAhead, kNoReadAhead, kStalling };

struct Case {
  int rate = 44100;
  int channels = 1;
  Disk disk = Disk::kReadAhead;
  double seconds = 5;
  std::string moduleFolder; // ends in '/'
  const char* build = "this";
};

const char* DiskName(Disk disk) {
  switch (disk) {
  case Disk::kReadAhead:
    return "on (300)";
  case Disk::kNoReadAhead:
    return "off (0)";
  case Disk::kStalling:
    return "stalling";
  }
  return "";
}

constexpr uint64_t kStallNanoseconds = 400000000;
constexpr int kStallEvery = 6;

// The descriptors of the played files once the streams are open; -1 unused.
std::atomic<int> stalledFds[kMostChannels];
std::atomic<int> stalledCount{0};
std::atomic<uint64_t> fileReads{0};

bool Stalled(int fd) {
  const int count = stalledCount.load(std::memory_order_acquire);
  for (int n = 0; n < count; ++n)
    if (stalledFds[n].load(std::memory_order_relaxed) == fd) return true;
  return false;
}

// Every descriptor of this process open on `path`.
void StallReadsOf(const std::string& path) {
  for (int fd = 0, found = 0; fd < 4096 && found < kMostChannels; ++fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length > 0 && std::string(target, static_cast<size_t>(length)) == path) {
      stalledFds[found++].store(fd, std::memory_order_relaxed);
      stalledCount.store(found, std::memory_order_release);
    }
  }
}

struct Spread {
  double p50 = 0, p99 = 0, max = 0; // microseconds
};

Spread SpreadOf(std::vector<uint32_t> nanoseconds) {
  Spread spread;
  if (nanoseconds.empty()) return spread;
  std::sort(nanoseconds.begin(), nanoseconds.end());
  auto at = [&](double share) {
    return nanoseconds[std::min(
               nanoseconds.size() - 1,
               static_cast<size_t>(share * static_cast<double>(nanoseconds.size())))] /
           1000.0;
  };
  spread.p50 = at(0.5);
  spread.p99 = at(0.99);
  spread.max = nanoseconds.back() / 1000.0;
  return spread;
}

std::string ProgramFolder() {
  std::vector<char> path(4096);
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return "./";
  std::string text(path.data(), static_cast<size_t>(length));
  return text.substr(0, text.rfind('/') + 1);
}

bool WriteTone(const std::string& path, double seconds) {
  const auto count = static_cast<size_t>(44100 * seconds);
  std::vector<int16_t> samples(count);
  for (size_t n = 0; n < count; ++n)
    samples[n] = static_cast<int16_t>(
        std::lround(16384 * std::sin(2 * M_PI * 440.0 * static_cast<double>(n) / 44100)));
  uint8_t header[wav::kHeaderBytes];
  if (!wav::WriteHeader(wav::kTagPcm, 1, 44100, 16, static_cast<uint32_t>(count * 2), header))
    return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fwrite(header, 1, sizeof header, file);
  std::fwrite(samples.data(), 2, count, file); // little-endian host
  return std::fclose(file) == 0;
}

// The floor: copies input port n to output port n. Process thread: no lock,
// no allocation.
struct Floor {
  jack_client_t* client = nullptr;
  std::vector<jack_port_t*> ins, outs;
  bench::DurationLog log{1 << 18};
  // The server's xruns while the card is timed, told to every client.
  std::atomic<bool> counting{false};
  std::atomic<int> xruns{0};
};

// JACK's notification thread.
int FloorXrun(void* arg) {
  auto* floor = static_cast<Floor*>(arg);
  if (floor->counting.load(std::memory_order_acquire))
    floor->xruns.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

int FloorProcess(jack_nframes_t frames, void* arg) {
  auto* floor = static_cast<Floor*>(arg);
  const uint64_t begin = bench::NowNanoseconds();
  for (size_t n = 0; n < floor->ins.size(); ++n) {
    const void* in = jack_port_get_buffer(floor->ins[n], frames);
    void* out = jack_port_get_buffer(floor->outs[n], frames);
    std::memcpy(out, in, frames * sizeof(float));
  }
  floor->log.Record(bench::NowNanoseconds() - begin);
  return 0;
}

bool OpenFloor(Floor* floor, const std::string& server, int channels) {
  jack_status_t status{};
  floor->client =
      jack_client_open("qo_floor", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                       &status, server.c_str());
  if (floor->client == nullptr) return false;
  for (int n = 0; n < channels; ++n) {
    const std::string number = std::to_string(n + 1);
    floor->ins.push_back(jack_port_register(floor->client, ("in_" + number).c_str(),
                                            JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    floor->outs.push_back(jack_port_register(floor->client, ("out_" + number).c_str(),
                                             JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    if (floor->ins.back() == nullptr || floor->outs.back() == nullptr) return false;
  }
  return bench::RealSetProcessCallback(floor->client, &FloorProcess, floor) == 0 &&
         jack_set_xrun_callback(floor->client, &FloorXrun, floor) == 0 &&
         jack_activate(floor->client) == 0;
}

int32_t IOM_CALL OnData(uint32_t, const void*, int32_t) { return 0; }
int32_t IOM_CALL OnEvent(uint32_t, int32_t) { return 0; }

int Fail(const char* what, int32_t status) {
  std::fprintf(stderr, "jack_period_bench: %s failed (0x%x)\n", what,
               static_cast<unsigned>(status));
  return 1;
}

// In the child: one case, printed as one row of the table.
int RunCase(const Case& c, const std::string& server, const std::string& tone) {
  setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  setenv("JCARD_WIRING", "none", 1);
  setenv("DECODER_READ_AHEAD_MS", c.disk == Disk::kNoReadAhead ? "0" : "300", 1);

  Floor floor;
  if (!OpenFloor(&floor, server, c.channels)) return Fail("the floor client", 0);

  const std::string modulePath = c.moduleFolder + "qo_asio.iom";
  void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "jack_period_bench: %s\n", dlerror());
    return 1;
  }
  auto getTheDriver = reinterpret_cast<IOM_PFN_GET_THE_DRIVER>(dlsym(module, "GetTheDriver"));
  if (getTheDriver == nullptr) return Fail("GetTheDriver", 0);
  IOM_DRIVER driver{};
  driver.hostVersion[0] = 0;
  driver.hostVersion[1] = 1;
  int32_t status = getTheDriver(&driver);
  if (status != IOM_OK) return Fail("GetTheDriver", status);
  void* context = driver.driverContext;
  if ((status = driver.pfnRescanDevices(context)) != IOM_OK) return Fail("rescan", status);

  // Playback first: only a playback attach that opens the device sets up the decoder.
  std::vector<IOM_STREAM> blocks(2 * static_cast<size_t>(c.channels));
  for (size_t n = 0; n < blocks.size(); ++n) {
    IOM_STREAM& block = blocks[n];
    std::memset(&block, 0, sizeof block);
    const bool playback = n < static_cast<size_t>(c.channels);
    block.kind = playback ? 1 : IOM_STREAM_CAPTURE;
    block.channel = static_cast<int16_t>(n % static_cast<size_t>(c.channels));
    block.userData = static_cast<uint32_t>(n);
    block.dataCallback = playback ? nullptr : &OnData;
    block.eventCallback = playback ? &OnEvent : nullptr;
    if ((status = driver.pfnOpenStream(context, &block)) != IOM_OK) return Fail("open", status);
    if (playback && (status = block.pfnSetSource(&block, tone.c_str())) != IOM_OK)
      return Fail("source", status);
    if ((status = driver.pfnAttachStream(context, &block)) != IOM_OK) return Fail("attach", status);
  }
  if ((status = driver.pfnStartAll(context, 0)) != IOM_OK) return Fail("start", status);
  for (size_t n = 0; n < static_cast<size_t>(c.channels); ++n) {
    if ((status = blocks[n].pfnPlay(&blocks[n], 1)) != IOM_OK) return Fail("play", status);
  }
  if (c.disk == Disk::kStalling) StallReadsOf(tone);
  std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds));
  bench::CardCallbackLog().Start();
  floor.log.Start();
  floor.counting.store(true, std::memory_order_release);
  std::this_thread::sleep_for(std::chrono::duration<double>(c.seconds));
  floor.counting.store(false, std::memory_order_release);
  bench::CardCallbackLog().Stop();
  floor.log.Stop();
  driver.pfnStopAll(context, 0);
  for (IOM_STREAM& block : blocks) driver.pfnCloseStream(context, &block);
  jack_client_close(floor.client);

  const std::vector<uint32_t> card = bench::CardCallbackLog().Durations();
  const Spread cardSpread = SpreadOf(card);
  const Spread floorSpread = SpreadOf(floor.log.Durations());
  const double periodUs = 1e6 * kPeriod / c.rate;
  std::printf("| %-5s | %6d | %8d | %-10s | %7zu | %8.1f | %8.1f | %8.1f | %6.2f %% | %6.2f %% | "
              "%5d | %7.2f | %6.1f× |\n",
              c.build, c.rate, c.channels, DiskName(c.disk), card.size(), cardSpread.p50,
              cardSpread.p99, cardSpread.max, 100 * cardSpread.p50 / periodUs,
              100 * cardSpread.p99 / periodUs, floor.xruns.load(), floorSpread.p50,
              floorSpread.p50 > 0 ? cardSpread.p50 / floorSpread.p50 : 0.0);
  std::fflush(stdout);
  return card.empty() ? Fail("no period was timed", 0) : 0;
}

void Quiet(const char*) {}

// Asks without a word on stderr while the server starts.
bool ServerAnswers(const std::string& server) {
  jack_set_error_function(&Quiet);
  jack_set_info_function(&Quiet);
  jack_status_t status{};
  jack_client_t* probe =
      jack_client_open("qo_probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                       &status, server.c_str());
  if (probe == nullptr) return false;
  jack_client_close(probe);
  return true;
}

// A dummy server in a child of its own; 0 when it does not answer within 20 s.
pid_t StartServer(const std::string& server, int rate) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string rateText = std::to_string(rate), period = std::to_string(kPeriod),
                      ports = std::to_string(kMostChannels);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execlp("jackd", "jackd", "--no-realtime", "-n", server.c_str(), "-d", "dummy", "-r",
           rateText.c_str(), "-p", period.c_str(), "-C", ports.c_str(), "-P", ports.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int tries = 0; tries < 400 && pid > 0; ++tries) {
    if (ServerAnswers(server)) return pid;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  return 0;
}

bool JackdInstalled() { return std::system("command -v jackd >/dev/null 2>&1") == 0; }

} // namespace

int main(int argc, char** argv) {
  double seconds = 5;
  bool quick = false;
  int onlyRate = 0;
  int onlyChannels = 0;
  std::string baseline;
  for (int n = 1; n < argc; ++n) {
    const std::string option = argv[n];
    if (option == "--quick") {
      quick = true;
    } else if (option == "--seconds" && n + 1 < argc) {
      seconds = std::atof(argv[++n]);
    } else if (option == "--rate" && n + 1 < argc) {
      onlyRate = std::atoi(argv[++n]);
    } else if (option == "--channels" && n + 1 < argc) {
      onlyChannels = std::atoi(argv[++n]);
    } else if (option == "--baseline" && n + 1 < argc) {
      baseline = std::string(argv[++n]) + "/";
    } else {
      std::fprintf(stderr, "usage: jack_period_bench [--seconds S] [--quick] [--rate R] "
                           "[--channels N] [--baseline DIR]\n");
      return 2;
    }
  }
  if (quick) seconds = 0.3;
  if (!(seconds > 0 && seconds <= 60)) {
    std::fprintf(stderr, "jack_period_bench: --seconds is more than 0 and at most 60\n");
    return 2;
  }
  if (!JackdInstalled()) {
    std::fprintf(stderr, "jack_period_bench: jackd is not installed (scripts/setup)\n");
    return kSkipped;
  }
  const std::string tone = "/tmp/jack_period_bench_" + std::to_string(getpid()) + ".wav";
  if (!WriteTone(tone, kWarmUpSeconds + seconds + 2)) {
    std::fprintf(stderr, "jack_period_bench: cannot write %s\n", tone.c_str());
    return 1;
  }
  if ((onlyRate != 0 && onlyRate != 44100 && onlyRate != 48000) || onlyChannels < 0 ||
      onlyChannels > kMostChannels) {
    std::fprintf(stderr, "jack_period_bench: --rate is 44100 or 48000, --channels 1 to 64\n");
    return 2;
  }
  std::vector<int> channelCounts = quick ? std::vector<int>{1} : std::vector<int>{1, 8, 64};
  if (onlyChannels != 0) channelCounts = {onlyChannels};
  std::vector<int> rates{44100, 48000};
  if (onlyRate != 0) rates = {onlyRate};
  std::vector<std::pair<const char*, std::string>> builds{
      {"this", ProgramFolder() + "../jack/bin/"}};
  if (!baseline.empty()) builds.emplace_back("base", baseline);
  std::printf("%d-frame periods, %.1f s per case; card = the JACK card's process callback with the "
              "module's\n"
              "feeds (N outputs playing, N inputs capturing); floor = a client copying N ports "
              "each way\n\n",
              kPeriod, seconds);
  std::printf(
      "| build |   rate | channels | read-ahead | periods | p50 (µs) | p99 (µs) | max (µs) | "
      "p50/period | "
      "p99/period | xruns | floor p50 (µs) | card/floor |\n");
  std::printf(
      "|-------|-------:|---------:|------------|--------:|---------:|---------:|---------:|"
      "-----------:|"
      "-----------:|------:|--------:|-------:|\n");
  std::fflush(stdout);
  int failures = 0;
  for (int rate : rates) {
    const std::string server = "qo_bench_" + std::to_string(getpid()) + "_" + std::to_string(rate);
    const pid_t jackd = StartServer(server, rate);
    if (jackd == 0) {
      std::fprintf(stderr, "jack_period_bench: the dummy server at %d Hz did not start\n", rate);
      ++failures;
      continue;
    }
    for (Disk disk : {Disk::kReadAhead, Disk::kNoReadAhead, Disk::kStalling}) {
      for (int channels : channelCounts) {
        for (const auto& [build, folder] : builds) {
          const pid_t child = fork();
          if (child == 0)
            _exit(RunCase(Case{rate, channels, disk, seconds, folder, build}, server, tone));
          int status = 0;
          waitpid(child, &status, 0);
          if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
        }
      }
    }
    kill(jackd, SIGTERM);
    waitpid(jackd, nullptr, 0);
  }
  std::remove(tone.c_str());
  return failures == 0 ? 0 : 1;
}

// Stands in front of libc's read, exported against the build's hidden
// default so that the decoder's calls come here: a stalling disk for the
// played files, on every thread but JACK's.
extern "C" __attribute__((visibility("default"))) ssize_t read(int fd, void* buffer, size_t count) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  if (fd >= 0 && !bench::InTimedCallback() && Stalled(fd) &&
      fileReads.fetch_add(1, std::memory_order_relaxed) % kStallEvery == kStallEvery - 1) {
    const timespec pause{0, static_cast<long>(kStallNanoseconds)};
    nanosleep(&pause, nullptr);
  }
  return real(fd, buffer, count);
}
