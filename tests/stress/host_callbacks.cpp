// The callbacks: each checks the call against the model of its stream, then
// does what the main thread asked of it (sleep, loop, close, play). They take
// no lock that a host thread holds across a call into the module, and call
// no driver entry that takes the module's lock.
#include "host_callbacks.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "clock_order.h"
#include "figures.h"
#include "host_rig.h"
#include "progress.h"
#include "thread_frames.h"
#include "violations.h"
#include "watchdog.h"

namespace stress {

namespace {

std::string Name(const Incarnation* inc) {
  return std::string(inc->capture ? "capture" : "playback") + " stream " +
         std::to_string(inc->token) + " (slot " + std::to_string(inc->slot) + ")";
}

bool ClosedBefore(const Incarnation* inc, int64_t seq) {
  const int64_t closed = inc->closeReturnedSeq.load();
  return closed != 0 && closed < seq;
}

std::atomic<int> callbacksRunning{0};

// Counted before the rig is looked up: a rig that is going away clears
// Current() first and then waits for the count to reach 0.
class CallbackScope {
public:
  CallbackScope() { callbacksRunning.fetch_add(1); }
  ~CallbackScope() { callbacksRunning.fetch_sub(1); }
};

} // namespace

int32_t IOM_CALL DataCallback(uint32_t user, const void* buffer, int32_t count) {
  CallbackScope scope;
  if (HostRig* rig = HostRig::Current()) rig->OnDelivery(user, buffer, count);
  return 0;
}

int32_t IOM_CALL EventCallback(uint32_t user, int32_t code) {
  CallbackScope scope;
  if (HostRig* rig = HostRig::Current()) rig->OnReport(user, code);
  return 0;
}

void AwaitCallbacksReturned() {
  CallMark mark("waiting for the callbacks to return");
  while (callbacksRunning.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The capture worker.
void HostRig::OnDelivery(uint32_t user, const void* buffer, int32_t count) {
  const int64_t seq = NextSeq();
  Incarnation* inc = incarnations.Find(user);
  if (inc == nullptr || !inc->capture) {
    Violation("dataCallback with user value " + std::to_string(user) +
              ", which names no capture stream");
    return;
  }
  if (ClosedBefore(inc, seq)) {
    Violation("dataCallback of " + Name(inc) + " after its pfnCloseStream returned");
  }
  Figures& figures = TheFigures();
  figures.deliveries.fetch_add(1);
  if (count < 1 || count > 2048) {
    Violation("dataCallback of " + Name(inc) + " with " + std::to_string(count) +
              " bytes (1 to 2,048 allowed)");
  } else {
    std::string problem;
    if (!inc->counter.Deliver(static_cast<const uint8_t*>(buffer), count, &problem)) {
      Violation(Name(inc) + ": " + problem);
    }
    figures.bytesChecked.fetch_add(static_cast<uint64_t>(count));
  }
  CallbackFrames().push_back(CallbackFrame{inc, false, false});
  RunOrder(inc);
  CallbackFrames().pop_back();
}

// A playback worker, or a thread inside pfnPlay of a stream with no worker.
void HostRig::OnReport(uint32_t user, int32_t code) {
  const int64_t seq = NextSeq();
  Incarnation* inc = incarnations.Find(user);
  if (inc == nullptr || inc->capture) {
    Violation("eventCallback with user value " + std::to_string(user) +
              ", which names no playback stream");
    return;
  }
  if (code != IOM_EVENT_PLAY_DONE) {
    Violation("eventCallback of " + Name(inc) + " with event " + std::to_string(code));
  }
  if (ClosedBefore(inc, seq)) {
    Violation("eventCallback of " + Name(inc) + " after its pfnCloseStream returned");
  }
  const CallbackFrame* outer = InCallbackOf(inc);
  if (outer != nullptr && outer->report) {
    // Stop here: the nesting would go on until the stack ends.
    Violation("a report of " + Name(inc) +
              " inside another report of the same stream: pfnPlay from the stream's own report "
              "reported at once and recursed");
    return;
  }
  Figures& figures = TheFigures();
  PlayFrame* caller = nullptr;
  for (auto it = PlayFrames().rbegin(); it != PlayFrames().rend(); ++it) {
    if (it->inc == inc) {
      caller = &*it;
      break;
    }
  }
  Trace("report of " + Name(inc) + " at order " + std::to_string(seq) +
        (caller != nullptr ? " on the caller's thread" : ""));
  if (caller != nullptr) {
    ++caller->callerReports;
    figures.callerReports.fetch_add(1);
  } else {
    inc->timeline.Report(seq);
    figures.workerReports.fetch_add(1);
    if (inc->halting.load() && NowNs() - stopAllBeganNs.load() > kHaltServingLimitNs &&
        !inc->haltFlagged.exchange(true)) {
      Violation(Name(inc) + " still reports " + std::to_string(kHaltServingLimitNs / 1'000'000) +
                " ms into a StopAll: the halt keeps serving plays asked for from the stream's own "
                "report");
    }
  }
  CallbackFrames().push_back(CallbackFrame{inc, true, caller != nullptr});
  ReportActions(inc, caller != nullptr);
  CallbackFrames().pop_back();
}

void HostRig::ReportActions(Incarnation* inc, bool onCaller) {
  // Slow on the worker only: on a host thread, inside pfnPlay, a looping
  // host's reports follow one another up to the limit, and would only hold
  // up the host's own jobs.
  if (const int32_t ms = inc->slowReportMs.load(); ms > 0 && !onCaller) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  // A looping host: every report asks for the next play, from inside the
  // report, for as long as the budget lasts.
  if (inc->looping.load() && inc->loopBudget.fetch_sub(1) > 0) {
    BlockTable::Use use;
    if (blocks.Acquire(inc->slot, &use) && use.inc == inc) PlayOn(use.block, inc, 1, true);
  }
  RunOrder(inc);
}

void HostRig::RunOrder(Incarnation* inc) {
  int32_t action = inc->orderAction.load();
  if (action == kNoOrder) return;
  const int32_t when = inc->orderWhen.load();
  if ((when == kDuringStopAll && !inStopAll.load()) ||
      (when == kDuringStartAll && !inStartAll.load())) {
    return;
  }
  if (!inc->orderAction.compare_exchange_strong(action, kNoOrder)) return;
  const int target = inc->orderTarget.load();
  if (action == kPlayOrder) {
    BlockTable::Use use;
    if (blocks.Acquire(target, &use) && !use.inc->capture) PlayOn(use.block, use.inc, 1);
    return;
  }
  // One close from a callback at a time: two callbacks closing each other's
  // streams would each wait for the other's worker.
  std::shared_lock<std::shared_mutex> gate(rescanGate, std::try_to_lock);
  bool idle = false;
  if (!gate.owns_lock() || !callbackCloseBusy_.compare_exchange_strong(idle, true)) return;
  if (Close(target, nullptr, false)) TheFigures().callbackCloses.fetch_add(1);
  callbackCloseBusy_.store(false);
}

} // namespace stress
