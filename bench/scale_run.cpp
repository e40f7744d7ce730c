/*
 * Plays the part of the module's host for one run and turns what it sees into figures. RunModule
 * sets up the virtual card, opens and attaches the streams, starts them, and compares two
 * snapshots of thread times taken around a sleep. Meanwhile the module calls OnData and OnEvent,
 * which leave their results in the file-wide captures and playsReported. Because of that shared
 * state only one run can be under way at a time, and the contexts are summed up only after the
 * streams are stopped and closed.
 */
#include "scale_run.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include <iom/iom.h>

#include "allocation_count.h"
#include "library_probe.h"
#include "module_host.h"
#include "process_stats.h"
#include "virtual_card/virtual_card.h"

namespace bench {
namespace {

constexpr int64_t kPeriodFrames = 256; // BASS_ASIO_Start(0): the card's default buffer
constexpr double kRate = 44100.0;
// How long RunModule waits for the first feed after the plays before it gives up and ends the
// process.
constexpr int64_t kFeedWaitNs = 5'000'000'000;

double Ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }

// One capture stream's host side. Written by its worker only; read by the
// host once StopAll has ended the worker, apart from `thread`.
struct CaptureContext {
  // Atomic because the host reads it while the worker still runs; 0 until the first callback.
  std::atomic<pid_t> thread{0};
  uint64_t bytes = 0;
  uint64_t wrong = 0;
  // Sized by the host before the streams open, so that the worker stores a time without
  // allocating.
  std::vector<float> latencyUs;
  // How many slots of latencyUs are filled; the rest still hold zeros.
  size_t deliveries = 0;
};

// Indexed by a stream's userData. OnData reads the list without a lock, so it must be complete
// before the first stream opens and stay unchanged until the last is closed. Held by pointer
// because a context with an atomic in it cannot be moved when the vector grows.
std::vector<std::unique_ptr<CaptureContext>> captures;
std::atomic<int> playsReported{0};

// The counter signal: 16-bit samples 0, 1, 2 ... from the enable, little-endian.
uint8_t CounterByte(uint64_t index) {
  // Two bytes to a sample: bytes 512 and 513 both belong to sample 256 and are 0x00 and 0x01. The
  // cast wraps the count after 65536 samples.
  const auto sample = static_cast<uint16_t>(index / 2);
  return static_cast<uint8_t>((index & 1) != 0 ? sample >> 8 : sample & 0xFF);
}

// The bytes of `buffer` that are not the counter's, from byte `first` of the
// signal on. Whole samples are compared as such, so that the check, which
// runs on the capture workers, adds little to what they are measured to cost.
uint64_t WrongCounterBytes(const uint8_t* buffer, int32_t count, uint64_t first) {
  // A delivery may begin or end in the middle of a sample. With first = 3 and count = 4, byte 3 is
  // the high half of sample 1 and is checked alone, the next two bytes are compared as sample 2,
  // and the last is the low half of sample 3.
  uint64_t wrong = 0;
  int32_t i = 0;
  if ((first & 1) != 0 && count > 0) {
    wrong += buffer[0] != CounterByte(first) ? 1 : 0;
    i = 1;
  }
  const auto sample = static_cast<uint16_t>((first + static_cast<uint64_t>(i)) / 2);
  const int32_t pairs = (count - i) / 2;
  for (int32_t k = 0; k < pairs; ++k) {
    const uint8_t* at = buffer + i + 2 * k;
    // Cut back to 16 bits, so that the expected value wraps where the signal does.
    const auto expected = static_cast<uint16_t>(sample + k);
    wrong += static_cast<uint64_t>(at[0] != static_cast<uint8_t>(expected)) +
             static_cast<uint64_t>(at[1] != static_cast<uint8_t>(expected >> 8));
  }
  // At most one byte is left over here.
  for (int32_t j = i + 2 * pairs; j < count; ++j) {
    wrong += buffer[j] != CounterByte(first + static_cast<uint64_t>(j)) ? 1 : 0;
  }
  return wrong;
}

// Capture worker. Checks every byte and times the delivery against the
// period that produced its last byte: period p is due p + 1 periods after
// the clock's start.
int32_t OnData(uint32_t user, const void* buffer, int32_t count) {
  // Taken first, so that the check below does not count as delivery latency.
  const int64_t now = MonotonicNs();
  CaptureContext& context = *captures[user];
  if (context.thread.load(std::memory_order_relaxed) == 0) {
    context.thread.store(CurrentThreadId(), std::memory_order_relaxed);
  }
  // Besides having nothing to check, an empty first delivery would make bytes - 1 below wrap
  // around.
  if (count <= 0) return 0;
  context.wrong += WrongCounterBytes(static_cast<const uint8_t*>(buffer), count, context.bytes);
  context.bytes += static_cast<uint64_t>(count);
  // With 1024 bytes received the last one is byte 1023, in frame 511 and so in period 1, which is
  // due after 2 * 256 frames, 11.61 ms from the clock's start.
  const auto lastFrame = static_cast<int64_t>((context.bytes - 1) / 2);
  const int64_t period = lastFrame / kPeriodFrames;
  const auto due =
      probe::ClockStartNs() +
      static_cast<int64_t>(static_cast<double>((period + 1) * kPeriodFrames) / kRate * 1e9);
  // Once the slots are used up, deliveries are still checked and counted but no longer timed.
  if (context.deliveries < context.latencyUs.size()) {
    context.latencyUs[context.deliveries++] = static_cast<float>(now - due) / 1000.0f;
  }
  return 0;
}

int32_t OnEvent(uint32_t, int32_t code) {
  if (code == IOM_EVENT_PLAY_DONE) playsReported.fetch_add(1);
  return 0;
}

std::string PlayPrefix(const std::string& folder) { return folder + "/play_"; }

// The folder serves every run and every N, so links that an earlier run made are kept and only the
// missing ones are added.
void LinkPlayFiles(int streams, const std::string& folder) {
  for (int i = 0; i < streams; ++i) {
    const std::filesystem::path link = PlayPrefix(folder) + std::to_string(i) + ".wav";
    if (!std::filesystem::exists(link))
      std::filesystem::create_hard_link(folder + "/tone.wav", link);
  }
}

// A setup step that fails ends the whole process, since figures from a partly built run would mean
// nothing.
void Require(int32_t status, const char* what) {
  if (status != IOM_OK) {
    std::fprintf(stderr, "scale: %s failed with 0x%x\n", what, static_cast<unsigned>(status));
    std::exit(1);
  }
}

// For 8 streams the text is "Scale:in=8,out=8,source=counter"; the counter source is what
// CounterByte predicts.
void Configure(int streams) {
  const std::string devices =
      "Scale:in=" + std::to_string(streams) + ",out=" + std::to_string(streams) + ",source=counter";
  if (vcard_configure(devices.c_str()) != 1) {
    std::fprintf(stderr, "vcard_configure(\"%s\") failed\n", devices.c_str());
    std::exit(1);
  }
}

std::set<pid_t> Threads(const TaskTimes& times) {
  std::set<pid_t> threads;
  for (const auto& [thread, ns] : times) threads.insert(thread);
  return threads;
}

} // namespace

ScaleFigures RunModule(int streams, double seconds, const std::string& folder) {
  IOM_DRIVER& driver = LoadModule();
  void* const context = driver.driverContext;
  ScaleFigures figures;
  figures.streams = streams;
  figures.windowSeconds = seconds;

  Configure(streams);
  // Comes after Configure, which has just changed the device's channel counts for this N.
  driver.pfnRescanDevices(context);
  LinkPlayFiles(streams, folder);
  probe::BeginRun(PlayPrefix(folder));
  playsReported = 0;
  captures.clear();
  // 20 s gives 12000 slots a stream. The card makes about 172 periods a second, so one delivery
  // per period over 30 s fills some 5200 of them.
  const size_t latencySlots = static_cast<size_t>((seconds + 10) * 400);
  for (int i = 0; i < streams; ++i) {
    captures.push_back(std::make_unique<CaptureContext>());
    // The zeros are written here, before the resident size is first read, so that this memory is
    // not charged to the streams.
    captures.back()->latencyUs.resize(latencySlots);
  }

  // Pages the last run freed go back to the system first, so that the streams
  // of this run do not reuse them unseen.
  malloc_trim(0);
  const int64_t residentBefore = ResidentBytes();
  // Threads that exist before any stream does; those found later and not in this set were started
  // for the run.
  const std::set<pid_t> threadsBefore = Threads(ReadTaskTimes());
  std::vector<std::unique_ptr<IOM_STREAM>> playback, capture;
  // Playback first: its attach opens the device with the decoder.
  for (int i = 0; i < streams; ++i) {
    // Allocated on its own, so that the address given to the driver holds when the vector grows.
    auto block = std::make_unique<IOM_STREAM>();
    block->kind = 1;
    block->channel = static_cast<int16_t>(i);
    block->userData = static_cast<uint32_t>(i);
    block->eventCallback = &OnEvent;
    const std::string path = PlayPrefix(folder) + std::to_string(i) + ".wav";
    Require(driver.pfnOpenStream(context, block.get()), "open a playback stream");
    Require(block->pfnSetSource(block.get(), path.c_str()), "set a playback source");
    Require(driver.pfnAttachStream(context, block.get()), "attach a playback stream");
    playback.push_back(std::move(block));
  }
  for (int i = 0; i < streams; ++i) {
    auto block = std::make_unique<IOM_STREAM>();
    block->kind = IOM_STREAM_CAPTURE;
    block->channel = static_cast<int16_t>(i);
    // Selects the context in captures that OnData writes to.
    block->userData = static_cast<uint32_t>(i);
    block->dataCallback = &OnData;
    Require(driver.pfnOpenStream(context, block.get()), "open a capture stream");
    Require(driver.pfnAttachStream(context, block.get()), "attach a capture stream");
    capture.push_back(std::move(block));
  }

  int64_t begin = MonotonicNs();
  Require(driver.pfnStartAll(context, 0), "StartAll");
  figures.startAllMs = Ms(MonotonicNs() - begin);

  begin = MonotonicNs();
  for (int i = 0; i < streams; ++i) {
    // Notes the time just before the play; playStartUs is measured from it.
    probe::MarkPlay(i);
    playback[static_cast<size_t>(i)]->pfnPlay(playback[static_cast<size_t>(i)].get(), 1);
  }
  figures.playAllMs = Ms(MonotonicNs() - begin);

  // The window opens once the card feeds: its thread is then known.
  const int64_t feedDeadline = MonotonicNs() + kFeedWaitNs;
  while (probe::FeedThread() == 0 && MonotonicNs() < feedDeadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const pid_t card = probe::FeedThread();
  if (card == 0) {
    std::fprintf(stderr, "scale: no feed ran within %lld s of the plays\n",
                 static_cast<long long>(kFeedWaitNs / 1'000'000'000));
    std::exit(1);
  }
  // The thread times are read outermost and the counters inside them, around the same sleep.
  const TaskTimes windowStart = ReadTaskTimes();
  const int64_t windowBegin = MonotonicNs();
  const uint64_t cardAllocationsBefore = allocation_count(card);
  const uint64_t fedBefore = probe::BytesFed();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const uint64_t cardAllocationsAfter = allocation_count(card);
  figures.bytesFed = probe::BytesFed() - fedBefore;
  const TaskTimes windowEnd = ReadTaskTimes();
  // The time that really passed, as a sleep may overrun; the core figures divide by this and not
  // by the seconds asked for.
  const double window = static_cast<double>(MonotonicNs() - windowBegin) / 1e9;
  figures.windowSeconds = window;
  // Growth since before the first stream opened, shared over both kinds: 16 MiB more at N = 8 is
  // 1024 KiB for each of 16 streams.
  figures.residentKiBPerStream =
      static_cast<double>(ResidentBytes() - residentBefore) / 1024.0 / (2.0 * streams);
  figures.threads = static_cast<int>(windowEnd.size());
  figures.asioAllocations = cardAllocationsAfter - cardAllocationsBefore;

  std::set<pid_t> captureThreads, playbackThreads, otherThreads;
  for (const auto& stream : captures) captureThreads.insert(stream->thread.load());
  for (const auto& [thread, ns] : windowEnd) {
    // The card and the capture workers are known by their ids. Of the rest, a thread that was
    // there before the streams is other, and a new one counts as playback.
    if (thread == card || captureThreads.count(thread) != 0) continue;
    (threadsBefore.count(thread) != 0 ? otherThreads : playbackThreads).insert(thread);
  }
  figures.processCores = Cores(windowStart, windowEnd, Threads(windowEnd), window);
  figures.captureCores = Cores(windowStart, windowEnd, captureThreads, window);
  figures.playbackCores = Cores(windowStart, windowEnd, playbackThreads, window);
  figures.cardCores = Cores(windowStart, windowEnd, {card}, window);
  figures.otherCores = Cores(windowStart, windowEnd, otherThreads, window);

  // Read before the replay below, whose own reports would otherwise be added.
  figures.playsReported = playsReported.load();
  begin = MonotonicNs();
  for (auto& block : playback) block->pfnPlay(block.get(), 1);
  figures.replayMs = Ms(MonotonicNs() - begin);

  begin = MonotonicNs();
  driver.pfnStopAll(context, 0);
  figures.stopAllMs = Ms(MonotonicNs() - begin);
  // The blocks belong to the vectors here, so each is closed before they go out of scope and free
  // it.
  for (auto& block : playback) driver.pfnCloseStream(context, block.get());
  for (auto& block : capture) driver.pfnCloseStream(context, block.get());

  for (const auto& stream : captures) {
    figures.captureBytes += stream->bytes;
    figures.captureWrongBytes += stream->wrong;
    figures.deliveryUs.insert(figures.deliveryUs.end(), stream->latencyUs.begin(),
                              stream->latencyUs.begin() + static_cast<long>(stream->deliveries));
  }
  // Quantile in the benchmark expects ascending order.
  std::sort(figures.deliveryUs.begin(), figures.deliveryUs.end());
  for (int i = 0; i < streams; ++i) {
    // 0 stands for a stream that was never fed. It gets no entry, so the size of playStartUs is
    // the number of plays that began.
    const int64_t fed = probe::FirstFedNs(i);
    if (fed != 0) figures.playStartUs.push_back(static_cast<double>(fed - probe::PlayNs(i)) / 1e3);
  }
  std::sort(figures.playStartUs.begin(), figures.playStartUs.end());
  return figures;
}

} // namespace bench
