#include "process_timer.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace bench {
namespace {

using SetProcessCallback = int (*)(jack_client_t*, JackProcessCallback, void*);

// Periods of 60 s at 192,000 Hz and 64 frames: more than any run holds.
constexpr size_t kMostPeriods = 1 << 18;

struct Wrapped {
  std::atomic<JackProcessCallback> callback{nullptr};
  std::atomic<void*> arg{nullptr};
};

Wrapped wrapped;

thread_local bool inTimedCallback = false;

// Process thread: the card's callback, timed. Real-time: clock reads only.
int Timed(jack_nframes_t frames, void*) {
  inTimedCallback = true;
  const uint64_t begin = NowNanoseconds();
  const int result = wrapped.callback.load(std::memory_order_acquire)(
      frames, wrapped.arg.load(std::memory_order_acquire));
  CardCallbackLog().Record(NowNanoseconds() - begin);
  inTimedCallback = false;
  return result;
}

} // namespace

void DurationLog::Record(uint64_t nanoseconds) {
  if (!recording_.load(std::memory_order_acquire)) return;
  const size_t at = count_.load(std::memory_order_relaxed);
  if (at == capacity_) return;
  durations_[at] = static_cast<uint32_t>(std::min<uint64_t>(nanoseconds, UINT32_MAX));
  count_.store(at + 1, std::memory_order_release);
}

void DurationLog::Start() {
  count_.store(0, std::memory_order_relaxed);
  recording_.store(true, std::memory_order_release);
}

std::vector<uint32_t> DurationLog::Durations() const {
  return std::vector<uint32_t>(durations_.get(),
                               durations_.get() + count_.load(std::memory_order_acquire));
}

DurationLog& CardCallbackLog() {
  static DurationLog* log = new DurationLog(kMostPeriods);
  return *log;
}

int RealSetProcessCallback(jack_client_t* client, JackProcessCallback callback, void* arg) {
  static const auto real =
      reinterpret_cast<SetProcessCallback>(dlsym(RTLD_NEXT, "jack_set_process_callback"));
  if (real == nullptr) {
    std::fprintf(stderr, "jack_period_bench: libjack's jack_set_process_callback not found\n");
    std::abort();
  }
  return real(client, callback, arg);
}

bool InTimedCallback() { return inTimedCallback; }

uint64_t NowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

} // namespace bench

// The card opens one client at a time (a device probe, then the run), each
// closed before the next: the latest registration is the one timed. Visible,
// against the build's hidden default: the dynamic linker must find it first.
extern "C" __attribute__((visibility("default"))) int
jack_set_process_callback(jack_client_t* client, JackProcessCallback callback, void* arg) {
  bench::wrapped.callback.store(callback, std::memory_order_release);
  bench::wrapped.arg.store(arg, std::memory_order_release);
  return bench::RealSetProcessCallback(client, &bench::Timed, nullptr);
}
