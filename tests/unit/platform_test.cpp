// The kernel services the streams build on: manual-reset events, waits on
// several of them, threads that may hang, recursive critical sections.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "target_facts.h"

namespace platform {
namespace {

// Bound on every wait for something that must happen; never reached when
// the code works, even on a loaded machine.
constexpr uint32_t kGenerousMs = 10000;

// Only Win32 can end a thread from outside.
const bool kTerminateEndsThreads = test_support::ThreadsCanBeTerminated();

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Events.

TEST(EventTest, ManualResetStaysSetUntilReset) {
  Event event;
  ASSERT_TRUE(event.Valid());
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.Wait(0));

  event.Set();
  event.Set();
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(kGenerousMs)); // a wait does not consume it
  EXPECT_TRUE(event.IsSet());

  event.Reset();
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.Wait(0));
  event.Reset();
  EXPECT_FALSE(event.IsSet());
}

TEST(EventTest, OneSetReleasesEveryWaiter) {
  constexpr int kWaiters = 4;
  Event go;
  Event ready[kWaiters];
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&, i] {
      ready[i].Set();
      if (go.Wait(kGenerousMs)) {
        released.fetch_add(1);
      }
    });
  }
  for (Event& each : ready) {
    ASSERT_TRUE(each.Wait(kGenerousMs));
  }
  go.Set();
  for (std::thread& waiter : waiters) {
    waiter.join();
  }
  EXPECT_EQ(released.load(), kWaiters);
  EXPECT_TRUE(go.IsSet());
}

TEST(EventTest, WaitWithoutTimeLimitEndsOnSet) {
  Event ready;
  Event go;
  std::atomic<bool> signalled{false};
  std::thread waiter([&] {
    ready.Set();
    signalled = go.Wait(kInfinite);
  });
  ASSERT_TRUE(ready.Wait(kGenerousMs));
  go.Set();
  waiter.join();
  EXPECT_TRUE(signalled.load());
}

// A wait on nothing runs out: not at once, and it does come back.
class TimeOutTest : public testing::TestWithParam<uint32_t> {};

TEST_P(TimeOutTest, WaitAndWaitAnyRunOut) {
  const uint32_t timeoutMs = GetParam();
  Event events[3];
  Event* all[] = {&events[0], &events[1], &events[2]};

  Clock::time_point start = Clock::now();
  EXPECT_FALSE(events[0].Wait(timeoutMs));
  EXPECT_GE(MsSince(start), timeoutMs / 2);

  start = Clock::now();
  EXPECT_EQ(WaitAny(all, 3, timeoutMs), kWaitTimedOut);
  EXPECT_GE(MsSince(start), timeoutMs / 2);
}

INSTANTIATE_TEST_SUITE_P(Times, TimeOutTest, testing::Values(0u, 1u, 30u, 200u));

TEST(EventTest, ResetBeforeTheWaitIsNotSeen) {
  Event events[2];
  Event* both[] = {&events[0], &events[1]};
  events[1].Set();
  events[1].Reset();
  EXPECT_EQ(WaitAny(both, 2, 0), kWaitTimedOut);
  EXPECT_FALSE(events[1].Wait(0));
}

// WaitAny.

struct LowestCase {
  std::vector<int> signalled;
  int count;
  int expected;
};

class LowestPositionTest : public testing::TestWithParam<LowestCase> {};

TEST_P(LowestPositionTest, ReportsTheLowestSignalledPosition) {
  const LowestCase& c = GetParam();
  Event events[8];
  Event* all[8];
  for (int i = 0; i < 8; ++i) {
    all[i] = &events[i];
  }
  for (int position : c.signalled) {
    events[position].Set();
  }
  for (uint32_t timeoutMs : {0u, kGenerousMs, kInfinite}) {
    if (c.expected == kWaitTimedOut && timeoutMs != 0) {
      continue;
    }
    EXPECT_EQ(WaitAny(all, c.count, timeoutMs), c.expected) << "time-out " << timeoutMs;
  }
  // The wait left every event as it was.
  for (int position : c.signalled) {
    EXPECT_TRUE(events[position].IsSet());
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, LowestPositionTest,
                         testing::Values(LowestCase{{0}, 8, 0}, LowestCase{{7}, 8, 7},
                                         LowestCase{{2, 5}, 8, 2}, LowestCase{{5, 2}, 8, 2},
                                         LowestCase{{0, 1, 2, 3, 4, 5, 6, 7}, 8, 0},
                                         LowestCase{{1, 2}, 3, 1},
                                         LowestCase{{3}, 1, kWaitTimedOut},
                                         LowestCase{{3, 6}, 4, 3}));

// What the playback worker does: sleep on several events until one is set
// from another thread.
TEST(WaitAnyTest, SetDuringTheWaitWakesItWithThatPosition) {
  for (uint32_t timeoutMs : {kGenerousMs, kInfinite}) {
    for (int target = 0; target < 3; ++target) {
      Event events[3];
      Event* all[] = {&events[0], &events[1], &events[2]};
      Event ready;
      std::atomic<int> result{kWaitFailed};
      std::thread waiter([&] {
        ready.Set();
        result = WaitAny(all, 3, timeoutMs);
      });
      ASSERT_TRUE(ready.Wait(kGenerousMs));
      events[target].Set();
      waiter.join();
      EXPECT_EQ(result.load(), target) << "time-out " << timeoutMs;
    }
  }
}

TEST(WaitAnyTest, ManyWaitersOnSharedEventsEachSeeTheirOwn) {
  // Waiters on unrelated events are not released by each other's Set.
  constexpr int kPairs = 3;
  Event own[kPairs];
  Event ready[kPairs];
  Event never;
  std::atomic<int> results[kPairs];
  std::vector<std::thread> waiters;
  for (int i = 0; i < kPairs; ++i) {
    results[i] = kWaitFailed;
    waiters.emplace_back([&, i] {
      Event* wait[] = {&never, &own[i]};
      ready[i].Set();
      results[i] = WaitAny(wait, 2, kGenerousMs);
    });
  }
  for (Event& each : ready) {
    ASSERT_TRUE(each.Wait(kGenerousMs));
  }
  own[0].Set();
  waiters[0].join();
  EXPECT_EQ(results[0].load(), 1);
  for (int i = 1; i < kPairs; ++i) {
    EXPECT_EQ(results[i].load(), kWaitFailed) << "waiter " << i << " returned early";
    own[i].Set();
    waiters[i].join();
    EXPECT_EQ(results[i].load(), 1);
  }
}

// A manual-reset event set and at once reset, as the playback feed does at
// the end of a play, still releases every thread asleep on it, with its own
// position. A pulse that comes before a waiter sleeps is not seen, so the
// pulses go on, paced, until every waiter is back.
TEST(WaitAnyTest, SetThenResetReleasesTheSleepingWaiters) {
  constexpr int kWaiters = 3;
  Event never;
  Event pulsed;
  std::atomic<int> results[kWaiters];
  std::atomic<int> back{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    results[i] = kWaitFailed;
    waiters.emplace_back([&, i] {
      Event* wait[] = {&never, &pulsed};
      results[i] = WaitAny(wait, 2, kGenerousMs);
      back.fetch_add(1);
    });
  }
  for (uint32_t pulses = 0; back.load() < kWaiters && pulses < kGenerousMs; ++pulses) {
    pulsed.Set();
    pulsed.Reset();
    SleepMs(1); // pacing: the waiters are mostly asleep when the next pulse comes
  }
  for (std::thread& waiter : waiters) {
    waiter.join();
  }
  for (int i = 0; i < kWaiters; ++i) {
    EXPECT_EQ(results[i].load(), 1) << "waiter " << i;
  }
  EXPECT_FALSE(pulsed.IsSet());
}

// Two threads that hand a turn back and forth, each Set coming while the
// other is about to sleep or asleep: on one event alone and on several. A
// Set that a sleeping wait missed would stop the exchange at that turn.
TEST(WaitAnyTest, SetsFromAnotherThreadWhileItWaitsAreNeverMissed) {
  constexpr int kTurns = 20000;
  Event never;
  Event ping;
  Event pong;
  std::atomic<int> pingTurns{0};
  std::thread other([&] {
    for (int turn = 0; turn < kTurns; ++turn) {
      if (!ping.Wait(kGenerousMs)) {
        return;
      }
      ping.Reset();
      pingTurns.fetch_add(1);
      pong.Set();
    }
  });
  int pongTurns = 0;
  Event* wait[] = {&never, &pong};
  for (int turn = 0; turn < kTurns; ++turn) {
    ping.Set();
    if (WaitAny(wait, 2, kGenerousMs) != 1) {
      break;
    }
    pong.Reset();
    ++pongTurns;
  }
  other.join();
  EXPECT_EQ(pongTurns, kTurns);
  EXPECT_EQ(pingTurns.load(), kTurns);
}

TEST(WaitAnyTest, InvalidRequestsFail) {
  Event events[9];
  Event* all[9];
  for (int i = 0; i < 9; ++i) {
    all[i] = &events[i];
    events[i].Set();
  }
  for (int count : {0, -1, 9, 64}) {
    EXPECT_EQ(WaitAny(all, count, 0), kWaitFailed) << "count " << count;
  }
  EXPECT_EQ(WaitAny(nullptr, 1, 0), kWaitFailed);
  Event* withNull[] = {&events[0], nullptr};
  EXPECT_EQ(WaitAny(withNull, 2, kInfinite), kWaitFailed);
  EXPECT_EQ(WaitAny(all, 8, 0), 0);
}

// Threads.

// A thread procedure that reports its start, waits for a go and reports its end.
struct Script {
  Event started;
  Event go;
  Event finishing;
  std::atomic<bool> wasCurrent{false};
  std::atomic<bool> refusedSelf{false};
  Thread* self = nullptr;
  unsigned seen = 0;
  void* argument = nullptr;
};

unsigned GatedProc(void* argument) {
  Script* script = static_cast<Script*>(argument);
  script->started.Set();
  if (!script->go.Wait(kGenerousMs)) {
    return 1;
  }
  if (script->self != nullptr) {
    script->wasCurrent = script->self->IsCurrent();
  }
  script->finishing.Set();
  return 0;
}

unsigned RecordArgument(void* argument) {
  Script* script = static_cast<Script*>(argument);
  script->argument = argument;
  script->seen += 1;
  return 7;
}

TEST(ThreadTest, NoThreadIsANoOp) {
  Thread thread;
  EXPECT_FALSE(thread.Exists());
  EXPECT_FALSE(thread.IsCurrent());
  EXPECT_TRUE(thread.Wait(0));
  EXPECT_FALSE(thread.Terminate(1));
  thread.RaisePriority();
  thread.Release();
  EXPECT_FALSE(thread.Exists());
  EXPECT_FALSE(thread.Start(nullptr, nullptr));
  EXPECT_FALSE(thread.Exists());
}

TEST(ThreadTest, RunsTheProcedureWithItsArgumentAndCanStartAgainAfterRelease) {
  Script script;
  Thread thread;
  for (unsigned run = 1; run <= 2; ++run) {
    ASSERT_TRUE(thread.Start(RecordArgument, &script));
    EXPECT_TRUE(thread.Exists());
    ASSERT_TRUE(thread.Wait(kGenerousMs));
    EXPECT_TRUE(thread.Exists()); // ended, not yet released
    EXPECT_TRUE(thread.Wait(0));
    EXPECT_EQ(script.seen, run);
    EXPECT_EQ(script.argument, &script);
    thread.Release();
    EXPECT_FALSE(thread.Exists());
  }
}

TEST(ThreadTest, WaitTimesOutOnABlockedThreadAndEndsWhenItEnds) {
  Script script;
  Thread thread;
  ASSERT_TRUE(thread.Start(GatedProc, &script));
  ASSERT_TRUE(script.started.Wait(kGenerousMs));
  EXPECT_FALSE(thread.Start(GatedProc, &script)) << "a second start while it exists";

  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(thread.Wait(50));
  EXPECT_GE(MsSince(start), 25);
  EXPECT_FALSE(thread.Wait(0));

  script.go.Set();
  EXPECT_TRUE(thread.Wait(kGenerousMs));
  EXPECT_TRUE(script.finishing.IsSet());
}

TEST(ThreadTest, IsCurrentOnlyOnTheThreadItself) {
  Script script;
  Thread thread;
  script.self = &thread;
  ASSERT_TRUE(thread.Start(GatedProc, &script));
  thread.RaisePriority(); // where the OS refuses, nothing changes
  EXPECT_FALSE(thread.IsCurrent());
  script.go.Set();
  ASSERT_TRUE(thread.Wait(kGenerousMs));
  EXPECT_TRUE(script.wasCurrent.load());
  EXPECT_FALSE(thread.IsCurrent());
}

// A thread that waited for itself would wait out the whole time (forever
// without a limit), and one that ended itself would never return.
unsigned WaitForSelf(void* argument) {
  Script* script = static_cast<Script*>(argument);
  script->go.Wait(kGenerousMs);
  const Clock::time_point start = Clock::now();
  const bool refused = !script->self->Wait(kGenerousMs) && !script->self->Terminate(1);
  script->refusedSelf = refused && MsSince(start) < kGenerousMs / 2;
  script->finishing.Set();
  return 0;
}

TEST(ThreadTest, ThreadCannotWaitForOrEndItself) {
  Script script;
  Thread thread;
  script.self = &thread;
  ASSERT_TRUE(thread.Start(WaitForSelf, &script));
  script.go.Set();
  ASSERT_TRUE(thread.Wait(kGenerousMs * 2));
  EXPECT_TRUE(script.finishing.IsSet());
  EXPECT_TRUE(script.refusedSelf.load()) << "it waited for or ended itself";
}

TEST(ThreadTest, TerminateEndsAHungThreadOnlyWhereTheOsCan) {
  Script script;
  Thread thread;
  ASSERT_TRUE(thread.Start(GatedProc, &script));
  ASSERT_TRUE(script.started.Wait(kGenerousMs));

  const bool ended = thread.Terminate(1);
  EXPECT_EQ(ended, kTerminateEndsThreads);
  if (ended) {
    // Gone at once: it never goes on past its wait.
    EXPECT_TRUE(thread.Wait(0));
    script.go.Set();
    EXPECT_FALSE(script.finishing.Wait(100));
  } else {
    EXPECT_FALSE(thread.Wait(0));
    script.go.Set();
    EXPECT_TRUE(thread.Wait(kGenerousMs));
    EXPECT_TRUE(script.finishing.IsSet());
  }
  thread.Release();
}

// The capture stream abandons a worker that hangs in the host's callback:
// the Thread goes away while the thread runs on and ends later.
TEST(ThreadTest, ReleasedOrDestroyedWhileRunningTheThreadRunsOnSafely) {
  for (bool destroy : {false, true}) {
    auto script = std::make_unique<Script>();
    auto thread = std::make_unique<Thread>();
    ASSERT_TRUE(thread->Start(GatedProc, script.get()));
    ASSERT_TRUE(script->started.Wait(kGenerousMs));
    if (destroy) {
      thread.reset();
    } else {
      thread->Release();
      EXPECT_FALSE(thread->Exists());
      EXPECT_TRUE(thread->Wait(0));
      thread.reset();
    }
    script->go.Set();
    // The procedure touches nothing after this; what the thread does on its
    // way out must not need the Thread any more.
    EXPECT_TRUE(script->finishing.Wait(kGenerousMs));
  }
}

// Critical sections.

TEST(CriticalSectionTest, KeepsThreadsOutOfEachOther) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  CriticalSection section;
  long long counter = 0; // plain on purpose: only the section protects it
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        ScopedLock hold(section);
        const long long seen = counter;
        counter = seen + 1;
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(counter, static_cast<long long>(kThreads) * kRounds);
}

TEST(CriticalSectionTest, RecursiveAndTryEnterNeverWaits) {
  CriticalSection section;
  auto tryFromAnotherThread = [&section] {
    bool entered = false;
    std::thread other([&] {
      entered = section.TryEnter();
      if (entered) {
        section.Leave();
      }
    });
    other.join();
    return entered;
  };

  section.Enter();
  section.Enter();
  EXPECT_TRUE(section.TryEnter()); // the holder enters again
  EXPECT_FALSE(tryFromAnotherThread());
  section.Leave();
  section.Leave();
  EXPECT_FALSE(tryFromAnotherThread()) << "still held once";
  section.Leave();
  EXPECT_TRUE(tryFromAnotherThread()) << "left as often as entered";

  {
    ScopedLock outer(section);
    ScopedLock inner(section);
    EXPECT_FALSE(tryFromAnotherThread());
  }
  EXPECT_TRUE(tryFromAnotherThread());
}

TEST(CriticalSectionTest, WaitingEnterProceedsOnceLeft) {
  CriticalSection section;
  Event entered;
  Event waiting;
  section.Enter();
  std::thread other([&] {
    waiting.Set();
    ScopedLock hold(section);
    entered.Set();
  });
  ASSERT_TRUE(waiting.Wait(kGenerousMs));
  EXPECT_FALSE(entered.Wait(50));
  section.Leave();
  EXPECT_TRUE(entered.Wait(kGenerousMs));
  other.join();
}

// Waiters for different counts on one Progress: each returns once its own
// count is reached, whichever waiter cleared the signal meanwhile.
TEST(ProgressTest, EachWaiterReturnsWhenItsCountIsReached) {
  Progress progress;
  progress.Advance(1);
  progress.Await(1); // reached already: returns at once
  progress.Advance(0);
  EXPECT_EQ(progress.Count(), 1u) << "the count never goes down";

  std::atomic<bool> secondDone{false};
  std::atomic<bool> thirdDone{false};
  Event secondReturned;
  Event thirdReturned;
  std::thread second([&] {
    progress.Await(2);
    secondDone = true;
    secondReturned.Set();
  });
  std::thread third([&] {
    progress.Await(3);
    thirdDone = true;
    thirdReturned.Set();
  });
  EXPECT_FALSE(secondReturned.Wait(50));
  progress.Advance(2);
  EXPECT_TRUE(secondReturned.Wait(kGenerousMs));
  EXPECT_FALSE(thirdDone);
  progress.Advance(5);
  EXPECT_TRUE(thirdReturned.Wait(kGenerousMs));
  second.join();
  third.join();
  EXPECT_TRUE(secondDone && thirdDone);
}

} // namespace
} // namespace platform
