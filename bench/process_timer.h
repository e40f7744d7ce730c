// Times JACK process callbacks of this process without touching the code
// that registers them: the program defines jack_set_process_callback itself
// (exported, so that it wins over libjack's for every library loaded later,
// the JACK card among them), hands JACK a trampoline that times the callback
// it was given, and forwards the registration to libjack.
//
// Threads: Start, Stop and Durations on one control thread; the callbacks
// record on JACK's process threads without a lock or an allocation.
#ifndef BENCH_PROCESS_TIMER_H
#define BENCH_PROCESS_TIMER_H

#include <jack/jack.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace bench {

// Durations of one callback, in nanoseconds, kept while recording.
class DurationLog {
public:
  explicit DurationLog(size_t capacity) : durations_(new uint32_t[capacity]), capacity_(capacity) {}
  // Process thread: real-time, no lock, no allocation.
  void Record(uint64_t nanoseconds);
  void Start();
  void Stop() { recording_.store(false, std::memory_order_release); }
  // After Stop.
  std::vector<uint32_t> Durations() const;

private:
  std::unique_ptr<uint32_t[]> durations_;
  size_t capacity_;
  std::atomic<size_t> count_{0};
  std::atomic<bool> recording_{false};
};

// The log of the process callbacks registered through the interposer: the
// JACK card's clients, one at a time.
DurationLog& CardCallbackLog();

// libjack's own jack_set_process_callback, for clients that time themselves.
int RealSetProcessCallback(jack_client_t* client, JackProcessCallback callback, void* arg);

uint64_t NowNanoseconds();

// True on a thread while it runs a callback timed through the interposer.
bool InTimedCallback();

} // namespace bench

#endif
