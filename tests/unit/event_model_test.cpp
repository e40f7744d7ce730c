// Events under load, checked against a model: threads set, reset and pulse
// events while others wait on overlapping sets of them with every kind of
// time-out. Each call is stamped from one shared clock just before and just
// after it, so its effect lies somewhere between the two stamps. Every event
// has a single writer, so its history is a plain sequence and, for any
// moment, the model knows whether it was surely set, surely reset, or either
// (a call in flight). A wait is then right only if:
//  - a returned position was signalled at some moment of the wait while no
//    lower position was;
//  - a time-out had some moment at which none of its events was signalled,
//    so no Set that stayed set was missed;
//  - a generously bounded wait was released before its bound: writers run
//    until every wait is over, and some waits watch only events that are
//    pulsed (a Set at once undone by a Reset), so only a Set followed by a
//    Reset releases those.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr uint32_t kGenerousMs = 10000;

// Events 0..3 toggled at random by two writers, 4..5 only pulsed by a
// third, the rest each owned by one of the waiting threads.
constexpr int kTogglers = 2;
constexpr int kToggledEach = 2;
constexpr int kPulsed = 2;
constexpr int kWaiters = 6;
constexpr int kFirstPulsed = kTogglers * kToggledEach;
constexpr int kFirstOwned = kFirstPulsed + kPulsed;
constexpr int kEvents = kFirstOwned + kWaiters;
constexpr int kWaitsPerThread = 1000;
constexpr int kMaxPositions = 8;
// A toggler changes its events as fast as it can up to this many changes,
// then at a walk, so that the record stays small on a slow machine.
constexpr size_t kHotChanges = 100000;

std::atomic<uint64_t> theClock{1};

uint64_t Stamp() { return theClock.fetch_add(1); }

using Clock = std::chrono::steady_clock;

struct Change {
  uint64_t before;
  uint64_t after;
  bool set; // a Set, else a Reset
};

// What one thread did to the events it owns, in its own order.
struct History {
  std::vector<Change> changes[kEvents];
  size_t count = 0;

  void Apply(Event* events, int event, bool set) {
    const uint64_t before = Stamp();
    if (set) {
      events[event].Set();
    } else {
      events[event].Reset();
    }
    changes[event].push_back({before, Stamp(), set});
    ++count;
  }
};

struct WaitRecord {
  int positions[kMaxPositions];
  int count;
  uint32_t timeoutMs;
  uint64_t before;
  uint64_t after;
  int result;
  bool ranOut; // took at least the whole time-out
};

struct Possible {
  bool set = false;
  bool reset = false;
};

// The states an event with history `changes` may have been in at the
// doubled moment `t2` (odd, so never on a stamp).
Possible StatesAt(const std::vector<Change>& changes, uint64_t t2) {
  // The last change surely done by then, and the one in flight, if any.
  const auto done = std::partition_point(changes.begin(), changes.end(),
                                         [t2](const Change& c) { return 2 * c.after < t2; });
  Possible possible;
  const bool doneSet = done != changes.begin() && (done - 1)->set;
  (doneSet ? possible.set : possible.reset) = true;
  if (done != changes.end() && 2 * done->before < t2) {
    (done->set ? possible.set : possible.reset) = true;
  }
  return possible;
}

// The doubled middles of the stretches between the stamps that fall inside
// the wait: within one stretch the model's view of every event is fixed.
std::vector<uint64_t> Moments(const WaitRecord& wait, const std::vector<Change>* changes) {
  std::vector<uint64_t> stamps = {wait.before, wait.after};
  for (int i = 0; i < wait.count; ++i) {
    const std::vector<Change>& history = changes[wait.positions[i]];
    auto c = std::partition_point(history.begin(), history.end(),
                                  [&wait](const Change& each) { return each.after < wait.before; });
    for (; c != history.end() && c->before < wait.after; ++c) {
      for (uint64_t stamp : {c->before, c->after}) {
        if (stamp > wait.before && stamp < wait.after) {
          stamps.push_back(stamp);
        }
      }
    }
  }
  std::sort(stamps.begin(), stamps.end());
  std::vector<uint64_t> moments;
  for (size_t i = 0; i + 1 < stamps.size(); ++i) {
    moments.push_back(stamps[i] + stamps[i + 1]);
  }
  return moments;
}

// Empty when the model allows the result; otherwise why not.
std::string Judge(const WaitRecord& wait, const std::vector<Change>* changes) {
  if (wait.result == kWaitFailed || wait.result >= wait.count) {
    return "an impossible result";
  }
  if (wait.timeoutMs == kGenerousMs && (wait.result == kWaitTimedOut || wait.ranOut)) {
    return "a generous wait was not released while the writers ran";
  }
  for (uint64_t t2 : Moments(wait, changes)) {
    bool allowed = true;
    if (wait.result == kWaitTimedOut) {
      for (int i = 0; i < wait.count; ++i) {
        allowed = allowed && StatesAt(changes[wait.positions[i]], t2).reset;
      }
    } else {
      allowed = StatesAt(changes[wait.positions[wait.result]], t2).set;
      for (int i = 0; i < wait.result; ++i) {
        allowed = allowed && StatesAt(changes[wait.positions[i]], t2).reset;
      }
    }
    if (allowed) {
      return "";
    }
  }
  return wait.result == kWaitTimedOut ? "timed out although an event was signalled throughout"
                                      : "no moment had that position signalled and none lower";
}

std::string Describe(const WaitRecord& wait) {
  std::ostringstream text;
  text << "wait on {";
  for (int i = 0; i < wait.count; ++i) {
    text << (i > 0 ? " " : "") << wait.positions[i];
  }
  text << "} for " << wait.timeoutMs << " ms, stamps " << wait.before << ".." << wait.after
       << ", result " << wait.result;
  return text.str();
}

// A thread that waits on random sets of events, and now and then sets or
// resets its own.
class Waiting {
public:
  Waiting(Event* events, int self, uint32_t seed, std::atomic<bool>& stuck)
      : events_(events), own_(kFirstOwned + self), random_(seed), stuck_(stuck) {}

  // Ends early once any generous wait ran out: the fault is found, and each
  // further one would cost the whole bound again.
  void Run() {
    for (int round = 0; round < kWaitsPerThread && !stuck_.load(); ++round) {
      if (Chance(3)) {
        // Mostly reset, so that waits that include it still go to sleep.
        history.Apply(events_, own_, Chance(4));
      }
      waits.push_back(RandomWait());
      if (waits.back().timeoutMs == kGenerousMs && waits.back().ranOut) {
        stuck_ = true;
      }
    }
  }

  History history;
  std::vector<WaitRecord> waits;

private:
  bool Chance(int oneIn) { return std::uniform_int_distribution<int>(1, oneIn)(random_) == 1; }

  WaitRecord RandomWait() {
    WaitRecord wait{};
    std::vector<int> pool;
    const bool pulsesOnly = Chance(5);
    if (pulsesOnly) {
      pool = {kFirstPulsed, kFirstPulsed + 1};
    } else {
      for (int event = 0; event < kEvents; ++event) {
        pool.push_back(event);
      }
    }
    std::shuffle(pool.begin(), pool.end(), random_);
    // Mostly a few events, as the streams wait on, and now and then the most.
    const int most = std::min<int>(Chance(4) ? kMaxPositions : 3, static_cast<int>(pool.size()));
    wait.count = std::uniform_int_distribution<int>(1, most)(random_);
    bool writerWatched = false;
    for (int i = 0; i < wait.count; ++i) {
      wait.positions[i] = pool[i];
      writerWatched = writerWatched || pool[i] < kFirstOwned;
    }
    // Only an event whose writer never waits is sure to move while this
    // waits; a wait on pulses alone ends only through a pulse.
    const uint32_t timeouts[] = {0, 1, 5, writerWatched ? kGenerousMs : 5};
    wait.timeoutMs =
        pulsesOnly ? kGenerousMs : timeouts[std::uniform_int_distribution<int>(0, 3)(random_)];

    Event* chosen[kMaxPositions];
    for (int i = 0; i < wait.count; ++i) {
      chosen[i] = &events_[wait.positions[i]];
    }
    const bool single = wait.count == 1 && Chance(2);
    const Clock::time_point start = Clock::now();
    wait.before = Stamp();
    if (single && wait.timeoutMs == 0 && Chance(2)) {
      wait.result = chosen[0]->IsSet() ? 0 : kWaitTimedOut;
    } else if (single) {
      wait.result = chosen[0]->Wait(wait.timeoutMs) ? 0 : kWaitTimedOut;
    } else {
      wait.result = WaitAny(chosen, wait.count, wait.timeoutMs);
    }
    wait.after = Stamp();
    wait.ranOut = Clock::now() - start >= std::chrono::milliseconds(wait.timeoutMs);
    return wait;
  }

  Event* events_;
  int own_;
  std::mt19937 random_;
  std::atomic<bool>& stuck_;
};

// Sets, resets and pulses its events at random, mostly racing the waits.
void Toggle(Event* events, int first, uint32_t seed, const std::atomic<bool>& waitsOver,
            History& history) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pick(first, first + kToggledEach - 1);
  std::uniform_int_distribution<int> kind(0, 4);
  std::uniform_int_distribution<int> burstLength(1, 32);
  std::uniform_int_distribution<int> pause(0, 31);
  while (!waitsOver.load()) {
    for (int burst = burstLength(random); burst > 0; --burst) {
      const int event = pick(random);
      switch (kind(random)) {
      case 0:
        history.Apply(events, event, true);
        break;
      case 1:
        history.Apply(events, event, true);
        history.Apply(events, event, false);
        break;
      default:
        history.Apply(events, event, false);
      }
    }
    // Pacing: now and then, and always once past the hot part, the waiters
    // get the time to go to sleep.
    if (history.count >= kHotChanges || pause(random) == 0) {
      SleepMs(1);
    }
  }
}

// Only pulses its events, one at a time with a pause, so that a pulse
// mostly finds its waiters asleep.
void Pulse(Event* events, const std::atomic<bool>& waitsOver, History& history) {
  for (int turn = 0; !waitsOver.load(); ++turn) {
    const int event = kFirstPulsed + turn % kPulsed;
    history.Apply(events, event, true);
    history.Apply(events, event, false);
    SleepMs(1);
  }
}

TEST(EventModelTest, ConcurrentWaitsAgreeWithTheModel) {
  Event events[kEvents];
  for (Event& event : events) {
    ASSERT_TRUE(event.Valid());
  }
  std::atomic<bool> waitsOver{false};
  std::atomic<bool> stuck{false};
  History toggles[kTogglers];
  History pulses;
  std::vector<std::thread> writers;
  for (int i = 0; i < kTogglers; ++i) {
    writers.emplace_back(Toggle, events, i * kToggledEach, 11u + static_cast<uint32_t>(i),
                         std::cref(waitsOver), std::ref(toggles[i]));
  }
  writers.emplace_back(Pulse, events, std::cref(waitsOver), std::ref(pulses));

  std::vector<Waiting> waiting;
  for (int i = 0; i < kWaiters; ++i) {
    waiting.emplace_back(events, i, 1000u + static_cast<uint32_t>(i), stuck);
  }
  std::vector<std::thread> threads;
  for (Waiting& each : waiting) {
    threads.emplace_back([&each] { each.Run(); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  waitsOver = true;
  for (std::thread& writer : writers) {
    writer.join();
  }

  std::vector<Change> changes[kEvents];
  for (int event = 0; event < kEvents; ++event) {
    const History& writer = event < kFirstPulsed  ? toggles[event / kToggledEach]
                            : event < kFirstOwned ? pulses
                                                  : waiting[event - kFirstOwned].history;
    changes[event] = writer.changes[event];
  }
  int released = 0;
  int timedOut = 0;
  int violations = 0;
  for (const Waiting& each : waiting) {
    for (const WaitRecord& wait : each.waits) {
      (wait.result >= 0 ? released : timedOut) += 1;
      const std::string fault = Judge(wait, changes);
      if (!fault.empty() && ++violations <= 5) {
        ADD_FAILURE() << Describe(wait) << ": " << fault;
      }
    }
  }
  EXPECT_EQ(violations, 0);
  EXPECT_FALSE(stuck.load()) << "a generous wait ran out its bound";
  // Both outcomes were met, so each check had waits to judge.
  EXPECT_GT(released, 0);
  EXPECT_GT(timedOut, 0);
}

} // namespace
} // namespace platform
