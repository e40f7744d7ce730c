// The playback feed against the decoder it reads: the procedure the module
// enables on an output channel, called here as the card's thread calls it,
// against BASS_ChannelGetData of the same bytes from another stream of the
// same file, at 512 bytes (the card's default period) and 2,048.
//
// The card runs stepped and is never stepped, so this thread is the only one
// that calls the feed; the decoder's reads wait for the data
// (DECODER_WAIT_FOR_DATA=1), as this thread outruns any read-ahead. Both streams are rewound before
// every slice, outside the timing, so that neither reaches the end of its data; the two take turns,
// slice by slice, and each figure is the median of its slices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <iom/iom.h>

#include "cpu_pinning.h"
#include "decoder_contract.h"
#include "feed_probe.h"
#include "module_host.h"
#include "tone_file.h"
#include "virtual_card/virtual_card.h"

namespace {

constexpr double kFileSeconds = 10.0;
constexpr uint32_t kSliceBytes = 800 * 1024; // within the file's 882,000 bytes
constexpr int kRounds = 41;

using SteadyClock = std::chrono::steady_clock;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "feed_bench: %s\n", what);
  std::exit(1);
}

// One playback stream of the module, playing, with its feed in hand.
class PlayingStream {
public:
  explicit PlayingStream(const std::string& path) : driver_(bench::LoadModule()) {
    vcard_reset();
    vcard_set_stepped(1);
    driver_.pfnRescanDevices(driver_.driverContext);
    block_.kind = 1;
    block_.channel = 0;
    if (driver_.pfnOpenStream(driver_.driverContext, &block_) != IOM_OK ||
        block_.pfnSetSource(&block_, path.c_str()) != IOM_OK ||
        driver_.pfnAttachStream(driver_.driverContext, &block_) != IOM_OK ||
        driver_.pfnStartAll(driver_.driverContext, 0) != IOM_OK) {
      Fail("the module did not start a playback stream");
    }
    feed_ = feed_probe::LastOutput();
    if (feed_.proc == nullptr) Fail("no output procedure was enabled");
    block_.pfnPlay(&block_, 1);
    // The worker opens the file and starts the play; until then the feed gives 0.
    uint8_t probe[512];
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    while (Feed(probe, sizeof probe) == 0) {
      if (SteadyClock::now() > deadline) Fail("the play never started");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    decoder_ = feed_probe::LastFileStream();
  }
  ~PlayingStream() {
    driver_.pfnStopAll(driver_.driverContext, 0);
    driver_.pfnCloseStream(driver_.driverContext, &block_);
  }
  PlayingStream(const PlayingStream&) = delete;
  PlayingStream& operator=(const PlayingStream&) = delete;

  uint32_t Feed(void* buffer, uint32_t length) {
    return feed_.proc(0, feed_.channel, buffer, length, feed_.user);
  }
  DECODER_HANDLE decoder() const { return decoder_; }

private:
  IOM_DRIVER& driver_;
  IOM_STREAM block_{};
  feed_probe::OutputProcedure feed_;
  DECODER_HANDLE decoder_ = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// ns per read over one slice of `reads`, the stream rewound first.
template <class Read>
double Slice(DECODER_HANDLE stream, uint32_t reads, uint8_t* buffer, uint32_t length, Read read) {
  BASS_ChannelSetPosition(stream, 0, DECODER_POSITION_BYTES);
  uint64_t moved = 0;
  const SteadyClock::time_point begin = SteadyClock::now();
  for (uint32_t i = 0; i < reads; ++i) {
    moved += read(buffer, length);
    benchmark::ClobberMemory();
  }
  const double ns = std::chrono::duration<double, std::nano>(SteadyClock::now() - begin).count();
  if (moved != uint64_t{reads} * length) Fail("a read came short");
  return ns / reads;
}

void FeedAgainstDecoder(benchmark::State& state) {
  const auto length = static_cast<uint32_t>(state.range(0));
  const uint32_t reads = kSliceBytes / length;
  bench::ScopedPin pin(bench::ChooseCpus().producer);
  // Each slice reads far faster than the file's rate: its reads wait for the
  // data rather than come short.
  setenv("DECODER_WAIT_FOR_DATA", "1", 1);
  bench::ScratchFolder folder;
  const std::string path = folder.path() + "/tone.wav";
  if (!bench::WriteTone(path, kFileSeconds)) Fail("cannot write the tone file");
  for (auto _ : state) {
    PlayingStream stream(path);
    const DECODER_HANDLE raw = BASS_StreamCreateFile(0, path.c_str(), 0, 0, DECODER_STREAM_FLAGS);
    if (raw == 0) Fail("the decoder did not open the file");
    std::vector<uint8_t> buffer(length);
    const auto feed = [&](void* to, uint32_t n) { return stream.Feed(to, n); };
    const auto direct = [&](void* to, uint32_t n) { return BASS_ChannelGetData(raw, to, n); };
    // One lap each, untimed: the file in the page cache, both paths warm.
    Slice(stream.decoder(), reads, buffer.data(), length, feed);
    Slice(raw, reads, buffer.data(), length, direct);
    std::vector<double> feedNs, rawNs;
    for (int round = 0; round < kRounds; ++round) {
      feedNs.push_back(Slice(stream.decoder(), reads, buffer.data(), length, feed));
      rawNs.push_back(Slice(raw, reads, buffer.data(), length, direct));
    }
    BASS_StreamFree(raw);
    state.counters["feed_ns"] = Median(feedNs);
    state.counters["raw_ns"] = Median(rawNs);
    state.counters["feed/raw"] = Median(feedNs) / Median(rawNs);
  }
  state.counters["pinned"] = pin.pinned() ? 1 : 0;
}

BENCHMARK(FeedAgainstDecoder)->Arg(512)->Arg(2048)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
