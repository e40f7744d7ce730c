/*
 * One thread reports a loss and xruns, passes rate changes on and, once the server is gone, runs
 * the engine by its own clock. Work arrives through the atomics in LinkState; a semaphore post
 * only shortens the sleep, since each turn of the loop reads them anew. A loss is handled once,
 * and Detach must finish before the first own period, or two threads could drive the engine
 * together.
 */
#include "server/server_watch.h"

#include <sched.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <new>
#include <system_error>

namespace jcard {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kXrunReportGap = std::chrono::seconds(1);
// The longest the thread sleeps with nothing to do: a post missed while
// nobody waited is seen by then.
constexpr auto kIdle = std::chrono::milliseconds(250);
// A clock that fell this far behind (a stopped machine) starts afresh
// instead of running periods back to back.
constexpr auto kMaxLag = std::chrono::milliseconds(200);
constexpr uint32_t kDefaultFrames = 256;

// The steady clock is CLOCK_MONOTONIC: setting the wall clock back must not
// stall the own clock of a lost server.
void WaitUntil(sem_t* wake, Clock::time_point until) {
  if (until <= Clock::now()) return;
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
  timespec at{};
  at.tv_sec = static_cast<time_t>(ns / 1000000000);
  at.tv_nsec = static_cast<long>(ns % 1000000000);
  // Returning early, after a post or a signal, is harmless: Loop works out afresh what is due.
  sem_clockwait(wake, CLOCK_MONOTONIC, &at);
}

} // namespace

void ReportXruns(LinkState& state) {
  const uint64_t xruns = state.xruns.load(std::memory_order_acquire);
  // Stores the new total as reported and yields the old one: 7 counted with 5 told before reports
  // 2.
  const uint64_t before = state.xrunsReported.exchange(xruns, std::memory_order_acq_rel);
  if (xruns <= before) return;
  const uint64_t count = xruns - before;
  std::fprintf(stderr, "jack card: %llu xrun%s on server \"%s\"\n",
               static_cast<unsigned long long>(count), count == 1 ? "" : "s", state.server.c_str());
}

std::unique_ptr<ServerWatch> ServerWatch::Start(std::shared_ptr<LinkState> state,
                                                std::function<void(const PeriodEngine*)> onRate) {
  try {
    return std::unique_ptr<ServerWatch>(new ServerWatch(std::move(state), std::move(onRate)));
  } catch (const std::system_error&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The thread starts during construction and uses state_ and onRate_, so both must be initialised
// before thread_.
ServerWatch::ServerWatch(std::shared_ptr<LinkState> state,
                         std::function<void(const PeriodEngine*)> onRate)
    : state_(std::move(state)), onRate_(std::move(onRate)), thread_(&ServerWatch::Loop, this) {}

// The join waits for a running onRate_ to return, so the watch must not be destroyed from that
// callback, nor under a lock the callback needs.
ServerWatch::~ServerWatch() {
  state_->quit.store(true, std::memory_order_release);
  state_->Wake();
  thread_.join();
}

// Release and acquire alone would let the load overtake the store; sequential consistency keeps
// detached raised before inProcess is read, so a period already under way is waited for.
void ServerWatch::Detach() {
  state_->detached.store(true, std::memory_order_seq_cst);
  while (state_->inProcess.load(std::memory_order_seq_cst)) sched_yield();
}

void ServerWatch::RunOwnPeriod(std::vector<float*>& outputs, std::vector<const float*>& inputs) {
  const uint32_t frames = state_->frames.load(std::memory_order_acquire);
  state_->engine->Run(frames, outputs.data(), inputs.data());
}

void ServerWatch::Loop() {
  // The own clock's buffers: every output lane writes into the same scratch
  // period, which nobody reads; no input lane is served.
  std::vector<float> scratch;
  std::vector<float*> outputs;
  std::vector<const float*> inputs;
  bool lost = false;
  auto tick = Clock::now();
  auto nextXrunReport = Clock::now();
  for (;;) {
    if (state_->quit.load(std::memory_order_acquire)) return;
    const auto now = Clock::now();
    if (!lost && state_->gone.load(std::memory_order_acquire)) {
      lost = true;
      // Empty when the card gave the server up itself, and said so.
      if (state_->reason[0] != '\0')
        std::fprintf(stderr, "jack card: server \"%s\" %s\n", state_->server.c_str(),
                     state_->reason);
      Detach();
      // A server lost before its first period leaves no length, and with 0 frames tick would never
      // advance.
      if (state_->frames.load(std::memory_order_acquire) == 0)
        state_->frames.store(kDefaultFrames, std::memory_order_release);
      try {
        scratch.assign(ChannelPipe::kMaxPeriod, 0.0f);
        outputs.assign(state_->engine->Lanes(false), scratch.data());
        inputs.assign(state_->engine->Lanes(true), nullptr);
      } catch (const std::bad_alloc&) {
        // Empty lists no longer match the engine's lane counts, which keeps the own clock off for
        // an engine that has lanes.
        outputs.clear();
        inputs.clear();
      }
      tick = now;
    }
    const bool pendingXruns = state_->xruns.load(std::memory_order_acquire) !=
                              state_->xrunsReported.load(std::memory_order_acquire);
    // Xruns that come within a second of a report are gathered into the next one.
    if (pendingXruns && now >= nextXrunReport) {
      ReportXruns(*state_);
      nextXrunReport = now + kXrunReportGap;
    }
    if (!lost && onRate_ &&
        state_->rate.load(std::memory_order_acquire) !=
            state_->rateServed.load(std::memory_order_acquire)) {
      // Marked as served before the callback runs, so a rate that changes meanwhile differs again
      // and is served on the next turn.
      state_->rateServed.store(state_->rate.load(std::memory_order_acquire),
                               std::memory_order_release);
      onRate_(state_->engine.get());
    }
    const bool clock = lost && state_->active.load(std::memory_order_acquire) &&
                       outputs.size() == state_->engine->Lanes(false) &&
                       inputs.size() == state_->engine->Lanes(true);
    if (clock && now >= tick) {
      RunOwnPeriod(outputs, inputs);
      const double rate = state_->rate.load(std::memory_order_acquire);
      const double seconds =
          state_->frames.load(std::memory_order_acquire) / (rate > 0 ? rate : 48000);
      // Advances from the last due time, not from now, so that small delays do not add up: 256
      // frames at 48000 Hz move tick by about 5.33 ms.
      tick += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
      if (tick < now - kMaxLag) tick = now;
      // Goes round without sleeping, so that periods already due are caught up while quit is still
      // checked between them.
      continue;
    }
    // Sleeps until the earliest of the idle limit, the next own period and a held-back xrun
    // report.
    auto until = now + kIdle;
    if (clock && tick < until) until = tick;
    if (pendingXruns && nextXrunReport < until) until = nextXrunReport;
    WaitUntil(&state_->wake, until);
  }
}

} // namespace jcard
