/*
 * Turns a seed into a reproducible sequence of driver calls and judges the outcome. RunSeed
 * derives the options, configures the virtual card, lets a Run perform its weighted random steps
 * and wind down, and then compares the process with the baseline taken before. Random choices are
 * made on the main thread, while the jobs built from them may run on host threads, so thread
 * timing can vary between replays but the choices drawn at a given state do not. The first
 * violation ends the stepping, and the result carries it.
 */
#include "stress_run.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "contract_calls.h"
#include "decoder/decoder_control.h"
#include "figures.h"
#include "harness/harness.h"
#include "host_rig.h"
#include "leak_check.h"
#include "progress.h"
#include "run_model.h"
#include "violations.h"
#include "virtual_card/virtual_card.h"
#include "watchdog.h"

namespace stress {

namespace {

// The model holds a reference to the rig, so rig_ must stay declared before model_: it is then
// built first and destroyed last. Steps comes first and Finish once after it.
class Run {
public:
  Run(uint64_t seed, const RigOptions& options) : random_(seed), rig_(options), model_(rig_) {}

  void Steps(int64_t steps);
  void Finish();

private:
  // An action is chosen with the probability of its weight over the sum of all weights.
  struct Action {
    int weight;
    const char* name;
    std::function<void()> body;
  };

  // Gives 0 to below - 1. `below` must be positive, since zero would divide by zero.
  int Pick(int below) { return static_cast<int>(random_() % static_cast<uint64_t>(below)); }
  bool Chance(int percent) { return Pick(100) < percent; }
  int AnySlot() { return Pick(rig_.Slots()); }
  int CaptureSlot() { return Pick(rig_.options.captureSlots); }
  // Playback slots follow the capture slots: with 2 capture and 3 playback slots this gives 2, 3
  // or 4.
  int PlaybackSlot() { return rig_.options.captureSlots + Pick(rig_.options.playbackSlots); }
  // The stream open in `slot`, or null.
  Incarnation* At(int slot) {
    BlockTable::Use use;
    return rig_.blocks.Acquire(slot, &use) ? use.inc : nullptr;
  }
  // Out of 20 rolls, 10 give the short file, 3 each the other-rate, the long and the missing file,
  // and 1 the path that is too long.
  int SourceChoice() {
    const int roll = Pick(20);
    if (roll < 10) return kShortFile;
    if (roll < 13) return kOtherRateFile;
    if (roll < 16) return kLongFile;
    if (roll < 19) return kMissingFile;
    return kTooLongPath;
  }

  void Open();
  void PerStream(bool onHostThread);
  void Order();
  void BadInput();
  void Devices();

  std::mt19937_64 random_;
  HostRig rig_;
  RunModel model_;
};

void Run::Open() {
  const int slot = AnySlot();
  // An occupied slot makes this step a no-op, so the number of open streams settles between opens
  // and closes.
  if (!rig_.blocks.IsEmpty(slot)) return;
  const bool capture = rig_.IsCaptureSlot(slot);
  // Any kind other than 0 is playback.
  const int32_t kinds[] = {1, 2, -1, 0x7F};
  const int32_t kind = capture ? IOM_STREAM_CAPTURE : kinds[Pick(4)];
  const bool withCallback = Pick(20) != 0;
  Incarnation* inc = rig_.Open(slot, kind, withCallback);
  // The remaining 15 percent of playback streams start without a source, so that plays and
  // StartAll also meet that state.
  if (inc != nullptr && !capture && Chance(85)) rig_.SetSource(slot, inc, SourceChoice());
}

// One per-stream entry, on the main thread or posted to a host thread.
void Run::PerStream(bool onHostThread) {
  const int slot = Chance(70) ? PlaybackSlot() : AnySlot();
  Incarnation* inc = At(slot);
  if (inc == nullptr) return;
  std::function<void()> job;
  bool sourceJob = false;
  const int roll = Pick(100);
  if (roll < 40) {
    const bool wait = Chance(40);
    job = [this, slot, inc, wait] { rig_.Play(slot, inc, wait); };
  } else if (roll < 48) {
    job = [this, slot, inc] { rig_.Stop(slot, inc); };
  } else if (roll < 58) {
    // The model cannot tell which path a StartAll finds while a source job
    // is on its way: the stream's launch is then unknown to it.
    const int choice = SourceChoice();
    sourceJob = onHostThread;
    job = [this, slot, inc, choice, sourceJob] {
      rig_.SetSource(slot, inc, choice);
      if (sourceJob) inc->sourceJobs.fetch_sub(1);
    };
  } else if (roll < 63) {
    job = [this, slot, inc] { rig_.GetSource(slot, inc); };
  } else if (roll < 72) {
    // The mask runs from 0 to 63 and both values from -500 to 499, while the gain may be any
    // 32-bit number.
    const uint16_t mask = static_cast<uint16_t>(Pick(0x40));
    const int32_t a = Pick(1000) - 500;
    const int32_t b = Pick(1000) - 500;
    const uint32_t gain = static_cast<uint32_t>(random_());
    job = [this, slot, inc, mask, a, b, gain] { rig_.SetParams(slot, inc, mask, a, b, gain); };
  } else if (roll < 82) {
    job = [this, slot, inc] { rig_.GetInfo(slot, inc); };
  } else if (roll < 86) {
    job = [this, slot, inc] { rig_.Unsupported(slot, inc); };
  } else {
    // A close from a host thread, at any time: during StartAll, StopAll or a
    // wait for another stream's report.
    job = [this, slot, inc] { rig_.Close(slot, inc, false); };
  }
  if (!onHostThread) {
    job();
    return;
  }
  // Counted before posting, because the job may run and subtract at once. If the post is refused
  // the job never runs, so the count is taken back here; otherwise StartAll would treat the
  // stream's path as unknown from then on.
  if (sourceJob) inc->sourceJobs.fetch_add(1);
  if (!rig_.Post(Pick(rig_.options.hostThreads), job) && sourceJob) inc->sourceJobs.fetch_sub(1);
}

// What a stream's callback will do once: close a block (maybe its own) or
// play one, at once, during the next StopAll or during the next StartAll.
void Run::Order() {
  const int slot = AnySlot();
  Incarnation* inc = At(slot);
  if (inc == nullptr) return;
  const int target = Chance(25) ? slot : AnySlot();
  // The action is stored last, so that a callback that sees the new action also finds the target
  // and the moment that belong to it.
  inc->orderTarget.store(target);
  inc->orderWhen.store(Pick(3));
  inc->orderAction.store(Chance(75) ? kCloseOrder : kPlayOrder);
}

// Calls the module must answer with a defined result.
void Run::BadInput() {
  IOM_DRIVER& driver = rig_.Driver();
  void* context = rig_.Context();
  // Zeroed and never opened, so it serves as the block with no stream in all the calls below.
  IOM_STREAM scratch{};
  auto expect = [](int32_t status, int32_t due, const char* what) {
    if (status != due) Violation(std::string(what) + " gave " + std::to_string(status));
  };
  expect(driver.pfnOpenStream(context, nullptr), IOM_E_INVALIDARG, "pfnOpenStream(null)");
  expect(driver.pfnAttachStream(context, nullptr), IOM_E_INVALIDARG, "pfnAttachStream(null)");
  expect(driver.pfnDetachStream(context, nullptr), IOM_E_INVALIDARG, "pfnDetachStream(null)");
  expect(driver.pfnAttachStream(context, &scratch), IOM_E_INVALIDARG,
         "pfnAttachStream of a block never opened");
  expect(driver.pfnDetachStream(context, &scratch), IOM_E_INVALIDARG,
         "pfnDetachStream of a block never opened");
  driver.pfnCloseStream(context, nullptr);
  driver.pfnCloseStream(context, &scratch);

  const int slot = AnySlot();
  BlockTable::Use use;
  // With an empty slot the checks end here, as the rest need an open block. The Use is held to the
  // end of the function, so the block's entries stay usable meanwhile.
  if (!rig_.blocks.Acquire(slot, &use)) return;
  IOM_STREAM* block = use.block;
  // A second open of an open block is refused and changes nothing.
  void* const entries[] = {reinterpret_cast<void*>(block->pfnSetParams),
                           reinterpret_cast<void*>(block->pfnGetInfo),
                           reinterpret_cast<void*>(block->pfnPlay)};
  void* const stream = block->moduleStream;
  expect(driver.pfnOpenStream(context, block), IOM_E_FAIL, "pfnOpenStream of an open block");
  if (block->moduleStream != stream || entries[0] != reinterpret_cast<void*>(block->pfnSetParams) ||
      entries[1] != reinterpret_cast<void*>(block->pfnGetInfo) ||
      entries[2] != reinterpret_cast<void*>(block->pfnPlay)) {
    Violation("pfnOpenStream of an open block changed the block");
  }
  // The entries, given no block or a block with no stream.
  IOM_STREAM_PARAMS params{};
  expect(block->pfnSetParams(nullptr, &params), IOM_E_FAIL, "pfnSetParams(null block)");
  expect(block->pfnGetInfo(&scratch, &params), IOM_E_FAIL, "pfnGetInfo of a block with no stream");
  // The entries below are called for playback streams only; a capture block ends its checks with
  // the two above.
  if (!use.inc->capture) {
    char path[IOM_MAX_SOURCE_PATH + 1];
    expect(block->pfnPlay(nullptr, 1), IOM_E_FAIL, "pfnPlay(null block)");
    expect(block->pfnPlay(&scratch, 0), IOM_E_FAIL, "pfnPlay of a block with no stream");
    expect(block->pfnStop(&scratch), IOM_E_FAIL, "pfnStop of a block with no stream");
    expect(block->pfnSetSource(&scratch, "x.wav"), IOM_E_FAIL,
           "pfnSetSource of a block with no stream");
    expect(block->pfnGetSource(nullptr, path), IOM_E_FAIL, "pfnGetSource(null block)");
    expect(block->pfnUnsupportedA(&scratch), IOM_E_FAIL,
           "pfnUnsupportedA of a block with no stream");
  }
}

void Run::Devices() {
  IOM_DRIVER& driver = rig_.Driver();
  void* context = rig_.Context();
  auto record = std::make_unique<IOM_DEVICE>();
  auto expect = [](int32_t status, int32_t due, const char* what) {
    if (status != due) Violation(std::string(what) + " gave " + std::to_string(status));
  };
  // The card has one device in each direction, so index 0 is the valid one, and -1 and 1 lie just
  // outside the range.
  expect(driver.pfnGetInputDevice(context, 0, nullptr), IOM_E_INVALIDARG,
         "pfnGetInputDevice(0, null)");
  expect(driver.pfnGetOutputDevice(context, -1, record.get()), IOM_E_NODEVICE,
         "pfnGetOutputDevice(-1)");
  expect(driver.pfnGetInputDevice(context, 1, record.get()), IOM_E_NODEVICE,
         "pfnGetInputDevice(1)");
  expect(driver.pfnGetInputDevice(context, 0, record.get()), IOM_OK, "pfnGetInputDevice(0)");
  if (record->kind != IOM_DEVICE_KIND_INPUT)
    Violation("the input record has kind " + std::to_string(record->kind));
  // The record is used again, so the kind checked next must have been written by this call and not
  // left from the input device.
  expect(driver.pfnGetOutputDevice(context, 0, record.get()), IOM_OK, "pfnGetOutputDevice(0)");
  if (record->kind != IOM_DEVICE_KIND_OUTPUT)
    Violation("the output record has kind " + std::to_string(record->kind));
}

void Run::Steps(int64_t steps) {
  model_.Rescan();
  // Decided once per run: in about 30 percent of runs the fault action has weight 0 and can never
  // be picked, since no roll is below 0.
  const bool faults = Chance(70);
  std::vector<Action> actions = {
      {20, "open", [this] { Open(); }},
      {24, "attach", [this] { model_.Attach(AnySlot()); }},
      {2, "detach", [this] { model_.Detach(AnySlot()); }},
      {10, "StartAll", [this] { model_.StartAll(); }},
      {5, "StopAll", [this] { model_.StopAll(); }},
      {1, "rescan",
       [this] {
         // Skipped while a fault is armed, so the model's checks on the listed devices apply to
         // these rescans.
         if (!rig_.faultArmed.load()) model_.Rescan();
       }},
      {5, "close", [this] { rig_.Close(AnySlot(), nullptr, false); }},
      // The block's kind changed between open and close.
      {1, "close with its kind changed", [this] { rig_.Close(AnySlot(), nullptr, true); }},
      {20, "per-stream entry", [this] { PerStream(false); }},
      {40, "per-stream entry on a host thread", [this] { PerStream(true); }},
      {10, "order for a callback", [this] { Order(); }},
      {2, "looping",
       [this] {
         // A looping host: each report asks for the next play.
         if (Incarnation* inc = At(PlaybackSlot())) {
           // The budget is refilled before the flag changes, so a callback that sees looping on
           // finds the new budget.
           inc->loopBudget.store(500);
           inc->looping.store(!inc->looping.load());
         }
       }},
      {3, "slow reports",
       [this] {
         if (Incarnation* inc = At(PlaybackSlot())) {
           // Zero stands twice among the five, so two picks in five turn the delay off again.
           const int32_t slow[] = {0, 0, 20, 100, HostRig::kSlowestReportMs};
           inc->slowReportMs.store(slow[Pick(5)]);
         }
       }},
      {2, "bad input", [this] { BadInput(); }},
      {2, "device records", [this] { Devices(); }},
      {5, "checkpoint", [this] { model_.Checkpoint(Chance(50)); }},
      {5, "clock steps", [this] { rig_.StepClock(1 + Pick(64)); }},
      // Real time passes for the workers and the card's clock.
      {25, "pause",
       [this] {
         if (rig_.options.stepped) {
           rig_.StepClock(1 + Pick(16));
         } else {
           std::this_thread::sleep_for(std::chrono::milliseconds(1 + Pick(15)));
         }
       }},
      {faults ? 2 : 0, "fault",
       [this] {
         // One fault at a time: the next can be armed only after a StopAll has cleared this one.
         if (rig_.faultArmed.load()) return;
         const int name = Pick(static_cast<int>(kContractCallCount));
         // The fault lets 0 to 3 calls pass first. One time in five it then fails every call,
         // otherwise a single one.
         model_.ArmFault(kContractCalls[name], Pick(4), Chance(20) ? -1 : 1);
       }},
  };
  int total = 0;
  for (const Action& action : actions) total += action.weight;
  // Stopping at the first violation keeps later steps from piling follow-on errors on top of it.
  for (int64_t step = 1; step <= steps && ViolationCount() == 0; ++step) {
    SetStep(step);
    TheFigures().steps.fetch_add(1);
    if (step % 256 == 0) harness_journal_clear(); // keeps a journal that is on bounded
    rig_.StepClock(Pick(4));
    // The roll is reduced by each weight it passes. A roll of 21 is not below 20 for "open",
    // becomes 1, and is below 24, so "attach" runs.
    int roll = Pick(total);
    for (const Action& action : actions) {
      if (roll < action.weight) {
        Trace(action.name);
        action.body();
        break;
      }
      roll -= action.weight;
    }
  }
}

void Run::Finish() {
  rig_.Quiesce();
  // Looping is turned off before the stop, so that reports still to come do not ask for further
  // plays.
  for (auto& [slot, inc] : model_.OpenStreams()) inc->looping.store(false);
  // StopAll also disarms a fault that is still set, so the closing run below works with calls that
  // no longer fail on purpose.
  model_.StopAll();
  model_.CloseAll();
  // A BASS_ASIO_Free that failed leaves the library holding the device until
  // the module's next attach frees it: one more run gives the module that
  // chance, and its StopAll must leave the card closed.
  if (vcard_open_device() >= 0) {
    Trace("closing run: the card still holds a device");
    rig_.Open(0, IOM_STREAM_CAPTURE, true);
    model_.Attach(0);
    model_.StartAll();
    model_.StopAll();
    model_.CloseAll();
  }
  rig_.Quiesce();
}

// The seed is mixed with a constant, so these draws do not repeat the sequence that Run takes from
// the same seed. One seed in about ten gets 32 slots each way, the others 2 to 6. The order of the
// draws is part of what a seed means: changing it changes the options of existing seeds.
RigOptions OptionsOf(uint64_t seed) {
  std::mt19937_64 random(seed ^ 0x9E3779B97F4A7C15ull);
  RigOptions options;
  const bool wide = random() % 10 == 0;
  options.captureSlots = wide ? 32 : 2 + static_cast<int>(random() % 5);
  options.playbackSlots = wide ? 32 : 2 + static_cast<int>(random() % 5);
  options.stepped = random() % 3 == 0;
  return options;
}

} // namespace

RunResult RunSeed(uint64_t seed, int64_t steps) {
  const RigOptions options = OptionsOf(seed);
  char label[160];
  std::snprintf(label, sizeof label, "stress run %d capture + %d playback slots, %s clock",
                options.captureSlots, options.playbackSlots,
                options.stepped ? "stepped" : "real-time");
  // Set before anything that can report, so that a violation during setup already names this run.
  SetRun(seed, label);
  ClearViolations();
  TheFigures().runs.fetch_add(1);

  vcard_reset();
  decoder_reset();
  // The card gets one channel per slot, for example "Scale:in=4,out=3,source=counter" for 4
  // capture and 3 playback slots.
  const std::string card = "Scale:in=" + std::to_string(options.captureSlots) +
                           ",out=" + std::to_string(options.playbackSlots) + ",source=counter";
  if (vcard_configure(card.c_str()) != 1) Violation("the card refused " + card);
  vcard_set_stepped(options.stepped ? 1 : 0);
  const int32_t buffers[] = {64, 128, 256, 512};
  // Taken from the seed itself: seed 5 gives index 1, a buffer of 128.
  vcard_set_default_buffer(buffers[seed % 4]);

  // Taken before the Run exists and compared after its block has ended, so what the rig itself
  // owns has been destroyed by then.
  const ProcessBaseline baseline;
  {
    Run run(seed, options);
    run.Steps(steps);
    run.Finish();
  }
  std::string problem;
  if (!baseline.Back(&problem)) Violation(problem);

  RunResult result;
  // Evaluated after the baseline check, so a leak fails the run even when its steps were fine.
  result.passed = ViolationCount() == 0;
  result.failure = FirstViolation();
  vcard_reset();
  return result;
}

} // namespace stress
