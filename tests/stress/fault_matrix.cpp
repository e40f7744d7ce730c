/*
 * Runs the contract calls one after another as scripted failures against a single rig and driver,
 * at one chosen phase of a host run. RunFaultMatrix sets up the virtual card, and Matrix::Prepare
 * then does the first rescan and a fault-free health run before the process baseline is taken.
 * Each Case drives four streams from open to close and ends in another health run, so that lasting
 * damage shows up in the case that caused it. The first violation ends the matrix.
 */
#include "fault_matrix.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "clock_order.h"
#include "contract_calls.h"
#include "decoder/decoder_control.h"
#include "figures.h"
#include "host_rig.h"
#include "leak_check.h"
#include "progress.h"
#include "run_model.h"
#include "violations.h"
#include "virtual_card/virtual_card.h"

namespace stress {

namespace {

// Capture slots are numbered before playback slots, as HostRig::ChannelOf expects: with two
// capture slots, slots 2 and 3 become playback channels 0 and 1. Keep these in step with
// Options().
constexpr int kCaptureA = 0;
constexpr int kCaptureB = 1;
constexpr int kPlaybackP = 2;
constexpr int kPlaybackQ = 3;
constexpr uint64_t kHealthBytes = 8192;
constexpr int64_t kWaitBoundNs = 10'000'000'000;

// `skip` calls succeed before the fault strikes and `count` calls then fail; a count of -1 sets no
// limit.
struct FaultMode {
  const char* name;
  int32_t skip;
  int32_t count;
};
const FaultMode kModes[] = {
    {"its first call", 0, 1}, {"a later call", 1, 1}, {"every call", 0, -1}};

const char* PhaseName(FaultPhase phase) {
  switch (phase) {
  case FaultPhase::kAttach:
    return "attach";
  case FaultPhase::kStartAll:
    return "StartAll";
  case FaultPhase::kPlay:
    return "play";
  case FaultPhase::kRescan:
    return "a rescan during the run";
  }
  return "?";
}

// One rig and one model serve all the cases of a phase, so state that a fault leaves in the driver
// is carried into the next health run.
class Matrix {
public:
  Matrix() : rig_(Options()), model_(rig_) {}

  void Prepare() {
    model_.Rescan();
    Health();
  }

  // One run with the fault armed at `phase`, then a health run.
  void Case(FaultPhase phase, const char* function, const FaultMode& mode) {
    int64_t step = 0;
    auto next = [&step] { SetStep(++step); };
    // Case names each phase at one place, so the same sequence serves all four and the fault is
    // armed once per case.
    auto arm = [&](FaultPhase at) {
      if (at == phase) model_.ArmFault(function, mode.skip, mode.count);
    };
    next();
    rig_.Open(kCaptureA, IOM_STREAM_CAPTURE, true);
    rig_.Open(kCaptureB, IOM_STREAM_CAPTURE, true);
    rig_.Open(kPlaybackP, 1, true);
    rig_.Open(kPlaybackQ, 1, true);
    rig_.SetSource(kPlaybackP, nullptr, kShortFile);
    rig_.SetSource(kPlaybackQ, nullptr, kLongFile);
    next();
    arm(FaultPhase::kAttach);
    for (int slot : {kCaptureA, kPlaybackP, kCaptureB, kPlaybackQ}) model_.Attach(slot);
    next();
    arm(FaultPhase::kStartAll);
    model_.StartAll();
    next();
    arm(FaultPhase::kPlay);
    rig_.StepClock(8);
    rig_.Play(kPlaybackP, nullptr, false);
    rig_.Play(kPlaybackQ, nullptr, false);
    rig_.StepClock(16);
    rig_.Play(kPlaybackP, nullptr, false);
    rig_.Stop(kPlaybackQ, nullptr);
    rig_.StepClock(16);
    next();
    if (phase == FaultPhase::kRescan) {
      // The rescan frees the run's device and empties the active set; the
      // same blocks are attached again and started on the device reopened.
      arm(FaultPhase::kRescan);
      model_.Rescan();
      for (int slot : {kCaptureA, kPlaybackP, kCaptureB, kPlaybackQ}) model_.Attach(slot);
      model_.StartAll();
      rig_.StepClock(8);
      rig_.Play(kPlaybackP, nullptr, false);
      rig_.StepClock(16);
      model_.Checkpoint(true);
      next();
    }
    // A play from another host thread while StopAll halts the streams.
    rig_.Post(0, [this] { rig_.Play(kPlaybackQ, nullptr, false); });
    model_.StopAll();
    // The posted play may still be inside the module. Waiting for it here keeps it from running
    // into the closes that follow.
    rig_.Quiesce();
    next();
    model_.CloseAll();
    next();
    // A rescan that failed may have listed nothing.
    if (phase == FaultPhase::kRescan) model_.Rescan();
    Health();
  }

  // The same driver, no fault and no rescan: a run must work from its
  // attach to its StopAll.
  void Health() {
    // Open returns null after recording its own violation. The waits are then skipped, but StopAll
    // and CloseAll still run so that the rig is left empty.
    Incarnation* capture = rig_.Open(kCaptureA, IOM_STREAM_CAPTURE, true);
    Incarnation* playback = rig_.Open(kPlaybackP, 1, true);
    rig_.SetSource(kPlaybackP, nullptr, kShortFile);
    model_.Attach(kCaptureA);
    model_.Attach(kPlaybackP);
    model_.StartAll();
    if (capture != nullptr && playback != nullptr) {
      if (!WaitStepping([capture] { return capture->counter.Bytes() >= kHealthBytes; })) {
        Violation("health run: capture delivered " + std::to_string(capture->counter.Bytes()) +
                  " bytes, not " + std::to_string(kHealthBytes));
      }
      int64_t seq = 0;
      {
        BlockTable::Use use;
        // PlayOn is called directly because it returns the play's order number; the wait below
        // accepts only a report that came after it.
        if (rig_.blocks.Acquire(kPlaybackP, &use)) seq = rig_.PlayOn(use.block, use.inc, 1);
      }
      if (!WaitStepping([playback, seq] { return playback->timeline.ReportedAfter(seq); })) {
        Violation("health run: a play was not reported");
      }
    }
    model_.StopAll();
    model_.CloseAll();
  }

private:
  static RigOptions Options() {
    // One host thread is enough for the single job a case posts. The slot counts match the two
    // inputs and two outputs configured on the card.
    RigOptions options;
    options.captureSlots = 2;
    options.playbackSlots = 2;
    options.stepped = true;
    options.hostThreads = 1;
    return options;
  }

  // Steps the clock a period at a time, at about the pace the capture
  // worker drains, until the condition holds or a generous bound ends.
  template <typename Condition> bool WaitStepping(Condition condition) {
    // The bound is ten seconds of real time, not a number of clock periods, so a stalled worker
    // ends in a violation instead of a hang.
    const int64_t until = NowNs() + kWaitBoundNs;
    while (!condition() && NowNs() < until) {
      vcard_step(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asked once more, so that a condition met during the last sleep still counts as success.
    return condition();
  }

  // The model is built on a reference to the rig, so the rig must be declared first: it is then
  // constructed before the model and destroyed after it.
  HostRig rig_;
  RunModel model_;
};

} // namespace

RunResult RunFaultMatrix(FaultPhase phase) {
  ClearViolations();
  SetRun(0, std::string("fault matrix, faults armed at ") + PhaseName(phase));
  TheFigures().runs.fetch_add(1);
  vcard_reset();
  decoder_reset();
  if (vcard_configure("Scale:in=2,out=2,source=counter") != 1)
    Violation("the card refused its devices");
  vcard_set_stepped(1);

  RunResult result;
  {
    Matrix matrix;
    matrix.Prepare();
    // Taken after Prepare, so that whatever the first rescan and run leave in place counts as
    // normal and not as a leak of the first case.
    const ProcessBaseline baseline;
    uint64_t index = 0;
    for (size_t call = 0; call < kContractCallCount && ViolationCount() == 0; ++call) {
      for (const FaultMode& mode : kModes) {
        char label[200];
        std::snprintf(label, sizeof label, "fault case %s failing at %s, armed at %s",
                      kContractCalls[call], mode.name, PhaseName(phase));
        SetRun(++index, label);
        matrix.Case(phase, kContractCalls[call], mode);
        std::string problem;
        if (!baseline.Back(&problem)) Violation(problem);
        // This leaves only the loop over the modes; the outer loop's condition then stops the walk
        // over the calls.
        if (ViolationCount() != 0) break;
      }
    }
  }
  // Read after the matrix is gone, so that a violation raised while the rig is torn down also
  // fails the run.
  result.passed = ViolationCount() == 0;
  result.failure = FirstViolation();
  vcard_reset();
  return result;
}

} // namespace stress
