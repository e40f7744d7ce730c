// The floor of a scale run, measured in the same process over the same
// window: what N capture polls, the card's clock and the decoder cost with
// nothing of the module between them.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "asio_contract.h"
#include "decoder_contract.h"
#include "library_probe.h"
#include "process_stats.h"
#include "scale_run.h"

namespace bench {
namespace {

constexpr uint32_t kReadBytes = 512; // one period of the card's default buffer

// N bare threads, each waiting 10 ms on a condition of its own until told
// to stop: the capture workers' poll with nothing to drain.
class Waiters {
public:
  explicit Waiters(int count) : ids_(static_cast<size_t>(count)) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, i] {
        ids_[static_cast<size_t>(i)] = CurrentThreadId();
        ready_.fetch_add(1);
        std::mutex mutex;
        std::condition_variable never;
        std::unique_lock<std::mutex> hold(mutex);
        while (!stop_.load(std::memory_order_relaxed)) {
          never.wait_for(hold, std::chrono::milliseconds(10));
        }
      });
    }
    while (ready_.load() < count) std::this_thread::yield();
  }
  ~Waiters() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }
  Waiters(const Waiters&) = delete;
  Waiters& operator=(const Waiters&) = delete;
  std::set<pid_t> Ids() const { return {ids_.begin(), ids_.end()}; }

private:
  std::atomic<bool> stop_{false};
  std::atomic<int> ready_{0};
  std::vector<pid_t> ids_;
  std::vector<std::thread> threads_;
};

// `bytes` read raw from the playback files on the calling thread, 512 at a
// time and one stream after another, as the card asks the feeds, each file
// from its start again at its end; the thread's CPU time for it.
int64_t ReadFilesRaw(int streams, uint64_t bytes, const std::string& folder) {
  std::vector<uint32_t> handles;
  for (int i = 0; i < streams; ++i) {
    const std::string path = folder + "/play_" + std::to_string(i) + ".wav";
    handles.push_back(probe::RawOpen(path.c_str()));
  }
  alignas(64) uint8_t buffer[kReadBytes];
  const int64_t begin = ThreadCpuNs();
  for (uint64_t read = 0; read < bytes;) {
    for (const uint32_t handle : handles) {
      const uint32_t got = probe::RawGetData(handle, buffer, kReadBytes);
      if (got == 0 || got == DECODER_DATA_ERROR) {
        BASS_ChannelSetPosition(handle, 0, DECODER_POSITION_BYTES);
      } else {
        read += got;
      }
    }
  }
  const int64_t spent = ThreadCpuNs() - begin;
  for (const uint32_t handle : handles) BASS_StreamFree(handle);
  return spent;
}

} // namespace

FloorFigures RunFloor(int streams, double seconds, uint64_t bytesFed, const std::string& folder) {
  FloorFigures figures;
  // The device the module used, opened with no channel: the clock runs its
  // periods with no procedure to call.
  if (!BASS_ASIO_Init(0)) {
    std::fprintf(stderr, "floor: BASS_ASIO_Init(0) failed\n");
    std::exit(1);
  }
  const TaskTimes beforeClock = ReadTaskTimes();
  BASS_ASIO_Start(0);
  std::set<pid_t> clock;
  for (const auto& [thread, ns] : ReadTaskTimes()) {
    if (beforeClock.count(thread) == 0) clock.insert(thread);
  }
  {
    Waiters waiters(streams);
    const TaskTimes start = ReadTaskTimes();
    const int64_t begin = MonotonicNs();
    const int64_t decoderNs = ReadFilesRaw(streams, bytesFed, folder);
    const int64_t rest = static_cast<int64_t>(seconds * 1e9) - (MonotonicNs() - begin);
    if (rest > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(rest));
    const TaskTimes end = ReadTaskTimes();
    const double window = static_cast<double>(MonotonicNs() - begin) / 1e9;
    figures.waitersCores = Cores(start, end, waiters.Ids(), window);
    figures.cardCores = Cores(start, end, clock, window);
    figures.decoderCores = static_cast<double>(decoderNs) / 1e9 / window;
  }
  BASS_ASIO_Stop();
  BASS_ASIO_Free();
  return figures;
}

} // namespace bench
