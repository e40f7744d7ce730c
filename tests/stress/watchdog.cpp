/*
 * Ends the program when a marked call outlives the limit. Each CallMark claims a slot of a fixed
 * table with its name and start time, and the watchdog thread scans that table about every 50 ms
 * without a lock.
 */
#include "watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "clock_order.h"
#include "progress.h"
#include "violations.h"

namespace stress {

namespace {

constexpr int kMarks = 256;

struct Mark {
  std::atomic<const char*> what{nullptr};
  std::atomic<int64_t> since{0};
};
Mark marks[kMarks];

} // namespace

CallMark::CallMark(const char* what) : slot_(-1) {
  for (int i = 0; i < kMarks; ++i) {
    const char* expected = nullptr;
    if (marks[i].what.load() == nullptr) {
      // The time goes in before the name: a scan takes a slot as busy once it sees the name.
      marks[i].since.store(NowNs());
      if (marks[i].what.compare_exchange_strong(expected, what)) {
        slot_ = i;
        return;
      }
    }
  }
}

// With all 256 slots taken, slot_ stays -1: the call goes unwatched and there is nothing to free.
CallMark::~CallMark() {
  if (slot_ >= 0) marks[slot_].what.store(nullptr);
}

// thread_ is declared last, so limitMs_ and quit_ are initialised before Watch reads them.
Watchdog::Watchdog(int64_t limitMs) : limitMs_(limitMs), thread_([this] { Watch(); }) {}

Watchdog::~Watchdog() {
  quit_.store(true);
  thread_.join();
}

void Watchdog::Watch() {
  while (!quit_.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int64_t now = NowNs();
    for (Mark& mark : marks) {
      const char* what = mark.what.load();
      const int64_t since = mark.since.load();
      if (what == nullptr || now - since < limitMs_ * 1000000) continue;
      std::fprintf(stderr, "stress: %s: %s has not returned after %lld s\n", WhereForCrash(), what,
                   static_cast<long long>((now - since) / 1000000000));
      for (Mark& other : marks) {
        const char* busy = other.what.load();
        if (busy != nullptr && &other != &mark) {
          std::fprintf(stderr, "stress:   also in %s for %lld ms\n", busy,
                       static_cast<long long>((now - other.since.load()) / 1000000));
        }
      }
      if (ViolationCount() > 0) {
        std::fprintf(stderr, "stress: first fault found before: %s\n", FirstViolation().c_str());
      }
      std::fflush(stderr);
      // _Exit runs no static destructors, which could wait on the stuck call.
      std::_Exit(1);
    }
  }
}

} // namespace stress
