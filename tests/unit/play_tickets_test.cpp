// Play tickets between host threads and a playback worker: which requests are
// accepted, and that a waiting request returns exactly when its own play has
// ended or the worker has gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "playback/play_tickets.h"

namespace {

using playback::PlayTickets;
using Request = PlayTickets::Request;
using namespace std::chrono_literals;

// Pairs a ticket counter with a count of how often an accepted request signalled, so a test can
// check both. The count is a plain int, so Take must be called from one thread only.
struct Tickets {
  PlayTickets tickets;
  int signals = 0;

  Request Take(bool fromOwnReport, uint64_t* ticket) {
    return tickets.Take(fromOwnReport, ticket, [this] { ++signals; });
  }
};

// Waits on another thread; `returned` tells when Wait came back.
struct Waiter {
  // The thread starts inside the constructor and uses both this object and the PlayTickets, so the
  // Waiter must stay at one address and the PlayTickets must outlive it.
  Waiter(PlayTickets& tickets, uint64_t ticket)
      : thread([this, &tickets, ticket] {
          tickets.Wait(ticket);
          returned = true;
        }) {}
  // Joins before the members go away, because the thread still writes to them. A ticket that is
  // never released would block here.
  ~Waiter() { thread.join(); }
  // Long enough for a waiter that should return to have done so many times.
  bool StillWaiting() {
    std::this_thread::sleep_for(100ms);
    return !returned;
  }
  // Polls each millisecond and gives up after 10 s, so a lost wake-up shows as a failed
  // expectation first.
  bool Returns() {
    for (auto until = std::chrono::steady_clock::now() + 10s;
         !returned && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(1ms);
    }
    return returned;
  }
  // Declared before the thread so that it is initialised before the thread can write to it.
  std::atomic<bool> returned{false};
  std::thread thread;
};

TEST(PlayTicketsTest, WhoIsServed) {
  struct Case {
    const char* name;
    bool open, halting, closed, fromOwnReport;
    Request expected;
  };
  const Case cases[] = {
      {"no worker", false, false, false, false, Request::kNoWorker},
      {"no worker, inside a report", false, false, false, true, Request::kDeferred},
      {"worker", true, false, false, false, Request::kAccepted},
      {"worker, inside a report", true, false, false, true, Request::kAccepted},
      {"halting", true, true, false, false, Request::kAccepted},
      {"halting, inside a report", true, true, false, true, Request::kDeferred},
  };
  for (const Case& c : cases) {
    // A fresh object for each row, so an accepted request is always the first one and must get
    // ticket 1 with one signal. A refused one leaves the ticket at 0 and signals nothing.
    Tickets t;
    if (c.open) t.tickets.Open();
    if (c.halting) t.tickets.BeginHalt();
    uint64_t ticket = 0;
    EXPECT_EQ(t.Take(c.fromOwnReport, &ticket), c.expected) << c.name;
    EXPECT_EQ(t.signals, c.expected == Request::kAccepted ? 1 : 0) << c.name;
    EXPECT_EQ(ticket, c.expected == Request::kAccepted ? 1u : 0u) << c.name;
  }
}

TEST(PlayTicketsTest, WaitReturnsWithItsOwnPlayEvenWhenALaterRequestInterruptedIt) {
  Tickets t;
  t.tickets.Open();
  uint64_t first = 0, second = 0;
  ASSERT_EQ(t.Take(false, &first), Request::kAccepted);
  // The play that begins here covers ticket 1 only. Ticket 2 is taken while it runs, so Finish(1)
  // must free the first waiter and leave the second for the next Begin and Finish.
  const uint64_t served = t.tickets.Begin([] {});
  EXPECT_EQ(served, first);
  ASSERT_EQ(t.Take(false, &second), Request::kAccepted);
  EXPECT_EQ(second, first + 1);

  Waiter waitsForSecond(t.tickets, second);
  Waiter waitsForFirst(t.tickets, first);
  ASSERT_TRUE(waitsForSecond.StillWaiting());
  EXPECT_TRUE(t.tickets.Finish(served));
  EXPECT_TRUE(waitsForFirst.Returns());
  EXPECT_TRUE(waitsForSecond.StillWaiting()) << "released by the play it interrupted";
  EXPECT_TRUE(t.tickets.Finish(t.tickets.Begin([] {})));
  EXPECT_TRUE(waitsForSecond.Returns());
}

TEST(PlayTicketsTest, RetireServesPendingPlaysFirstUnlessForcedOrClosed) {
  Tickets t;
  t.tickets.Open();
  uint64_t ticket = 0;
  ASSERT_EQ(t.Take(false, &ticket), Request::kAccepted);
  EXPECT_FALSE(t.tickets.Retire(PlayTickets::Retirement::kOncePlaysServed))
      << "a pending play would never be reported";
  {
    // Nothing tells whether the thread is already inside Wait when the forced retirement comes, so
    // Wait must return in either order.
    Waiter waiter(t.tickets, ticket);
    EXPECT_TRUE(t.tickets.Retire(PlayTickets::Retirement::kForced));
    EXPECT_TRUE(waiter.Returns());
  }
  EXPECT_EQ(t.Take(false, &ticket), Request::kNoWorker);

  Tickets closed;
  closed.tickets.Open();
  ASSERT_EQ(closed.Take(false, &ticket), Request::kAccepted);
  closed.tickets.Close();
  EXPECT_FALSE(closed.tickets.Finish(closed.tickets.Begin([] {}))) << "reported after the close";
  // Requests are still accepted after the close, so a play is pending again, yet this retirement
  // succeeds where the same call on the open object above was refused.
  ASSERT_EQ(closed.Take(false, &ticket), Request::kAccepted);
  EXPECT_TRUE(closed.tickets.Retire(PlayTickets::Retirement::kOncePlaysServed))
      << "a closed block's plays are not served";
}

TEST(PlayTicketsTest, ManyWaitersSharingTheDoneEventAllReturn) {
  Tickets t;
  t.tickets.Open();
  std::vector<uint64_t> tickets(8);
  for (uint64_t& ticket : tickets) ASSERT_EQ(t.Take(false, &ticket), Request::kAccepted);
  std::vector<std::unique_ptr<Waiter>> waiters;
  // Held by pointer because a Waiter cannot be moved: its thread has captured its address.
  for (uint64_t ticket : tickets) waiters.push_back(std::make_unique<Waiter>(t.tickets, ticket));
  // One play serves every request made before it began.
  EXPECT_TRUE(t.tickets.Finish(t.tickets.Begin([] {})));
  for (auto& waiter : waiters) EXPECT_TRUE(waiter->Returns());
}

} // namespace
