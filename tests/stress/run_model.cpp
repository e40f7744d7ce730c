/*
 * Drives the driver from the main thread and predicts, for each open stream, whether it has a
 * worker and whether data must flow. Attach collects incarnations in active_, StartAll settles
 * their worker and live state, and StopAll or a rescan empties the set again. Checkpoint relies on
 * those predictions: it waits for progress only on streams marked live. While a fault is armed the
 * predictions about the device are suspended, and StopAll is the step that disarms it.
 */
#include "run_model.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "clock_order.h"
#include "figures.h"
#include "harness/harness.h"
#include "progress.h"
#include "violations.h"
#include "virtual_card/virtual_card.h"
#include "watchdog.h"

namespace stress {

namespace {

constexpr int64_t kLivenessBoundNs = 10'000'000'000; // generous: a stalled stream, not a slow one

// Attach adds an entry at each call, so a stream attached twice stands twice in active_. This
// keeps the first entry of each stream, in attach order, and drops streams already closed.
std::vector<Incarnation*> Unique(const std::vector<Incarnation*>& list) {
  std::vector<Incarnation*> unique;
  for (Incarnation* inc : list) {
    if (!inc->gone.load() && std::find(unique.begin(), unique.end(), inc) == unique.end()) {
      unique.push_back(inc);
    }
  }
  return unique;
}

void Expect(int32_t status, const char* call) {
  if (status != IOM_OK) Violation(std::string(call) + " gave " + std::to_string(status));
}

} // namespace

// Each Use ends with its iteration, so nothing keeps a listed stream open afterwards: a callback
// may still close it while the caller walks the list.
std::vector<std::pair<int, Incarnation*>> RunModel::OpenStreams() {
  std::vector<std::pair<int, Incarnation*>> open;
  for (int slot = 0; slot < rig_.Slots(); ++slot) {
    BlockTable::Use use;
    if (rig_.blocks.Acquire(slot, &use)) open.emplace_back(slot, use.inc);
  }
  return open;
}

bool RunModel::Attached(const Incarnation* inc) const {
  return std::find(active_.begin(), active_.end(), inc) != active_.end();
}

void RunModel::Rescan() {
  rig_.Quiesce();
  std::unique_lock<std::shared_mutex> gate(rig_.rescanGate);
  IOM_DRIVER& driver = rig_.Driver();
  {
    CallMark mark("pfnRescanDevices");
    Expect(driver.pfnRescanDevices(rig_.Context()), "pfnRescanDevices");
  }
  // A call that writes nothing leaves -1, which cannot pass for the expected count of 1.
  int32_t inputs = -1;
  int32_t outputs = -1;
  Expect(driver.pfnGetInputDeviceCount(rig_.Context(), &inputs), "pfnGetInputDeviceCount");
  Expect(driver.pfnGetOutputDeviceCount(rig_.Context(), &outputs), "pfnGetOutputDeviceCount");
  const bool clean = !rig_.faultArmed.load();
  if (clean && (inputs != 1 || outputs != 1)) {
    Violation("the rescan listed " + std::to_string(inputs) + " input and " +
              std::to_string(outputs) + " output devices, not the card's one of each");
  }
  if (clean && vcard_open_device() >= 0) Violation("the rescan left the card's device open");
  active_.clear();
  for (auto& [slot, inc] : OpenStreams()) {
    // Nothing is owed by a stream until a StartAll reaches it again. One that has a worker, or may
    // have one, is marked lapsed, so that StartAll knows its channel has to be enabled anew.
    inc->live.store(false);
    if (inc->worker.load() != kNoWorker) inc->lapsed.store(true);
  }
  // With no run open there is nothing to reopen: the next attach opens the device as the start of
  // a run.
  if (device_ != kClosed) rescanned_ = true;
  TheFigures().rescans.fetch_add(1);
}

void RunModel::Attach(int slot) {
  BlockTable::Use use;
  if (!rig_.blocks.Acquire(slot, &use)) return;
  {
    CallMark mark("pfnAttachStream");
    Expect(rig_.Driver().pfnAttachStream(rig_.Context(), use.block), "pfnAttachStream");
  }
  active_.push_back(use.inc);
  Trace("attached stream " + std::to_string(use.inc->token));
  // The attach that opens a run, or the first after a rescan freed the run's
  // device, opens the device.
  if (device_ != kClosed && !rescanned_) return;
  // An armed fault may make the open fail, so the device is not checked and a new run is recorded
  // as kUnsure, which also exempts it from StartAll's check. rescanned_ then stays set, and a
  // later attach comes back to this point.
  const bool clean = !rig_.faultArmed.load();
  if (clean && vcard_open_device() < 0) {
    Violation(device_ == kClosed
                  ? "the attach that opens a run left the card's device closed"
                  : "the attach after a rescan during the run left the card's device closed");
  }
  if (clean) rescanned_ = false;
  if (device_ == kClosed) device_ = clean ? kOpen : kUnsure;
}

// The model's set is left alone: active_ keeps the stream until StopAll, Rescan or CloseAll
// empties it.
void RunModel::Detach(int slot) {
  BlockTable::Use use;
  if (!rig_.blocks.Acquire(slot, &use)) return;
  CallMark mark("pfnDetachStream");
  Expect(rig_.Driver().pfnDetachStream(rig_.Context(), use.block), "pfnDetachStream");
}

void RunModel::StartAll() {
  // The epoch rises before the call and again after it, here and in StopAll. Two equal readings
  // therefore mean that neither call began or ended in between.
  rig_.driverEpoch.fetch_add(1);
  rig_.inStartAll.store(true);
  const std::vector<Incarnation*> starting = Unique(active_);
  std::vector<int32_t> before;
  // Source jobs are posted by this thread only: one pending now may run
  // during the StartAll and be over by its end, leaving unknown which path
  // Start saw.
  std::vector<bool> sourceBusy;
  for (Incarnation* inc : starting) {
    before.push_back(inc->worker.load());
    sourceBusy.push_back(inc->sourceJobs.load() != 0);
    // This has to precede the call, because a worker started by it may deliver before pfnStartAll
    // returns.
    if (inc->capture && (before.back() != kHasWorker || inc->lapsed.load()))
      inc->counter.AllowRestart();
  }
  {
    CallMark mark("pfnStartAll");
    Expect(rig_.Driver().pfnStartAll(rig_.Context(), 0), "pfnStartAll");
  }
  const bool clean = !rig_.faultArmed.load();
  const bool running = vcard_running() != 0;
  if (clean && device_ == kOpen && !rescanned_ && !running) {
    Violation("StartAll left the device of an open run stopped");
  }
  for (size_t i = 0; i < starting.size(); ++i) {
    Incarnation* inc = starting[i];
    const int32_t was = before[i];
    // Set once Start has chosen the callback: a play during the StartAll
    // may still have found none.
    inc->everStarted.store(true);
    if (was == kHasWorker) {
      // Its channel enabled again on the device the run opened anew.
      if (inc->lapsed.exchange(false)) inc->live.store(clean && running);
      continue;
    }
    inc->lapsed.store(false);
    if (inc->capture) {
      // A worker that may have been there already enabled nothing.
      inc->worker.store(kHasWorker);
      inc->live.store(was == kNoWorker && clean && running);
      continue;
    }
    // Start launches a worker only when the path opens.
    const bool known = clean && !sourceBusy[i] && inc->sourceJobs.load() == 0;
    const bool opens = inc->sourceValid.load();
    if (known && opens) {
      inc->worker.store(kHasWorker);
      inc->live.store(was == kNoWorker && running);
    } else if (known && was == kNoWorker) {
      inc->worker.store(kNoWorker);
    } else {
      // Two cases end here: the path at Start is not known, or it is known not to open but an
      // earlier worker may still exist. Without a certain worker the stream must not be held to
      // liveness.
      inc->worker.store(kWorkerUnknown);
      inc->live.store(false);
    }
  }
  rig_.inStartAll.store(false);
  rig_.driverEpoch.fetch_add(1);
  TheFigures().startAlls.fetch_add(1);
  for (Incarnation* inc : starting) {
    Trace("after StartAll stream " + std::to_string(inc->token) + ": worker " +
          std::to_string(inc->worker.load()) + (inc->live.load() ? ", live" : ""));
  }
}

void RunModel::StopAll() {
  rig_.driverEpoch.fetch_add(1);
  rig_.inStopAll.store(true);
  rig_.stopAllBeganNs.store(NowNs());
  const std::vector<Incarnation*> halting = Unique(active_);
  for (Incarnation* inc : halting) {
    // Cleared before halting is raised, so that a flag set during this halt is not wiped out.
    inc->haltFlagged.store(false);
    inc->halting.store(true);
  }
  const int64_t began = NowNs();
  {
    CallMark mark("pfnStopAll");
    Expect(rig_.Driver().pfnStopAll(rig_.Context(), 0), "pfnStopAll");
  }
  TheFigures().AddStopAll(NowNs() - began);
  for (Incarnation* inc : halting) {
    inc->worker.store(kNoWorker);
    inc->live.store(false);
    inc->halting.store(false);
    inc->lapsed.store(false);
  }
  active_.clear();
  // Read before the fault is disarmed below, so that the check on the device still counts this run
  // as a faulty one.
  const bool clean = !rig_.faultArmed.load();
  if (clean && device_ != kClosed && vcard_open_device() >= 0) {
    Violation("StopAll at the end of a run left the card's device open");
  }
  if (!clean) {
    harness_fault_clear_all();
    rig_.faultArmed.store(false);
  }
  device_ = kClosed;
  rescanned_ = false;
  rig_.inStopAll.store(false);
  rig_.driverEpoch.fetch_add(1);
}

void RunModel::ArmFault(const char* function, int32_t skip, int32_t count) {
  rig_.Quiesce();
  harness_fault_set(function, skip, count);
  Trace(std::string("armed ") + function + " to fail after " + std::to_string(skip) + " calls, " +
        (count < 0 ? "every call" : std::to_string(count) + " call(s)"));
  rig_.faultArmed.store(true);
  // A failing library call may silence a stream, so none is expected to deliver until a later
  // StartAll marks it live.
  for (auto& [slot, inc] : OpenStreams()) inc->live.store(false);
  TheFigures().faultsInjected.fetch_add(1);
}

bool RunModel::WaitFor(const std::function<bool()>& condition) {
  const int64_t until = NowNs() + kLivenessBoundNs;
  while (!condition()) {
    // The condition gets one last look after the deadline, so progress made during the final sleep
    // still counts.
    if (NowNs() > until) return condition();
    // A period at a time, at about the pace the capture workers drain.
    if (rig_.options.stepped) vcard_step(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string RunModel::CardState(int slot) const {
  VCARD_CHANNEL_STATE state{};
  vcard_channel_state(rig_.IsCaptureSlot(slot) ? 1 : 0, rig_.ChannelOf(slot), &state);
  return std::string(" (card: device ") + std::to_string(vcard_open_device()) +
         (vcard_running() ? " running" : " stopped") + ", its channel " +
         (state.enabled ? "enabled" : "disabled") + (state.paused ? ", paused" : "") + ", " +
         std::to_string(state.calls) + " procedure calls, " + std::to_string(state.bytesReturned) +
         " bytes)";
}

void RunModel::Checkpoint(bool liveness) {
  rig_.Quiesce();
  for (auto& [slot, inc] : OpenStreams()) {
    // Plays are checked even with a fault armed or without liveness. The second argument tells
    // CheckPlays that the stream surely has no worker; kWorkerUnknown does not count as that.
    if (!inc->capture && inc->hasCallback)
      rig_.CheckPlays(inc, inc->worker.load() == kNoWorker, "at a checkpoint");
  }
  if (!liveness || rig_.faultArmed.load()) return;
  for (auto& [slot, inc] : OpenStreams()) {
    if (inc->worker.load() != kHasWorker || !inc->live.load() || !inc->hasCallback) continue;
    if (inc->capture) {
      const uint64_t before = inc->counter.Bytes();
      // A callback may close the stream meanwhile: then nothing is owed.
      if (!WaitFor([inc, before] { return inc->counter.Bytes() > before || inc->gone.load(); })) {
        Violation("capture stream " + std::to_string(inc->token) +
                  " delivered nothing for 10 s in a live run" + CardState(slot));
      }
      continue;
    }
    // A looping stream asks for its next play from its own reports, so no probe play is added to
    // it.
    if (inc->looping.load()) continue;
    int64_t seq = 0;
    {
      BlockTable::Use use;
      // The slot must still hold the listed incarnation. The Use covers only the play and ends
      // before the wait, so that it does not stand in the way of a close during those seconds.
      if (!rig_.blocks.Acquire(slot, &use) || use.inc != inc) continue;
      seq = rig_.PlayOn(use.block, inc, 1);
    }
    if (!WaitFor([inc, seq] { return inc->timeline.ReportedAfter(seq) || inc->gone.load(); })) {
      Violation("playback stream " + std::to_string(inc->token) +
                " did not report a play within 10 s in a live run" + CardState(slot));
    }
  }
}

void RunModel::CloseAll() {
  CallMark mark("closing every block");
  for (int slot = 0; slot < rig_.Slots(); ++slot) {
    while (!rig_.blocks.IsEmpty(slot)) {
      // Close can be refused while a callback still uses the block, so the slot is tried again
      // every millisecond until it is empty.
      if (!rig_.Close(slot, nullptr, false))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  active_.clear();
}

} // namespace stress
