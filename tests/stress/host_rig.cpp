/*
 * Drives the module's stream entries as a host would and holds every answer against a model of
 * each stream. Open fills a block with a known byte, lets the module open it and pairs it with an
 * Incarnation, whose token is the user value the callbacks bring back. The other calls acquire the
 * slot's block, call one entry and compare the result with the Incarnation, or update it. PlayOn
 * is the core: thread-local frames and the timeline tell reports made inside pfnPlay from those of
 * a worker. Close claims the slot, and its order number lets the callbacks detect calls that come
 * too late.
 */
#include "host_rig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "clock_order.h"
#include "figures.h"
#include "host_callbacks.h"
#include "module_loader.h"
#include "progress.h"
#include "thread_frames.h"
#include "violations.h"
#include "virtual_card/virtual_card.h"
#include "watchdog.h"
#include "wav_file.h"

namespace stress {

namespace {

constexpr uint8_t kHostFill = 0xA7;   // every byte of a block the module must not touch
constexpr uint8_t kParamsFill = 0xC3; // every byte of a parameter block the module must not touch
// Must stay larger than IOM_MAX_SOURCE_PATH + 1: GetSource checks the bytes behind the longest
// possible path, and its size subtraction would wrap around otherwise.
constexpr size_t kSourceBuffer = 600;

// The rig that the callbacks reach through Current(); null while none is ready for them.
std::atomic<HostRig*> current{nullptr};

// A sawtooth from 1 to 20,000, so it fits 16 bits and holds no zero sample. With step 37, sample
// 540 is 19,981 and sample 541 starts over at 18.
std::vector<int16_t> Samples(size_t count, int step) {
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>((i * step) % 20000 + 1);
  return samples;
}

std::string Name(const Incarnation* inc) {
  return std::string(inc->capture ? "capture" : "playback") + " stream " +
         std::to_string(inc->token) + " (slot " + std::to_string(inc->slot) + ")";
}

bool Untouched(const uint8_t* bytes, size_t size, uint8_t fill) {
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != fill) return false;
  }
  return true;
}

} // namespace

// Writes three sound files of different length: 882 samples at 44,100 Hz last 20 ms, 1,440 at
// 48,000 Hz last 30 ms, and 13,230 at 44,100 Hz last 300 ms.
HostRig::HostRig(const RigOptions& rigOptions)
    : options(rigOptions), blocks(rigOptions.captureSlots + rigOptions.playbackSlots),
      mainThread_(std::this_thread::get_id()) {
  paths_.resize(kSourceChoices);
  paths_[kShortFile] = test_support::TempPath("stress_short.wav");
  paths_[kOtherRateFile] = test_support::TempPath("stress_48k.wav");
  paths_[kLongFile] = test_support::TempPath("stress_long.wav");
  paths_[kMissingFile] = test_support::TempPath("stress_missing.wav");
  // One character past the limit, the shortest path that SetSource expects to be refused with
  // IOM_E_TOOLONG.
  paths_[kTooLongPath] = std::string(IOM_MAX_SOURCE_PATH + 1, 'p');
  if (!test_support::WriteWav16(paths_[kShortFile], 44100, 1, Samples(882, 37)) ||
      !test_support::WriteWav16(paths_[kOtherRateFile], 48000, 1, Samples(1440, 41)) ||
      !test_support::WriteWav16(paths_[kLongFile], 44100, 1, Samples(13230, 43))) {
    Violation("the sound files of the run cannot be written");
  }
  // A file left under this name would turn the missing source into a valid one, against what
  // SetSource records in sourceValid.
  std::remove(paths_[kMissingFile].c_str());
  for (int i = 0; i < options.hostThreads; ++i) threads_.push_back(std::make_unique<HostThread>());
  // Stored last, so that a callback finds either no rig or one that is fully built.
  current.store(this);
}

// The order matters. Callbacks count themselves before they read Current(), so once it is null
// each one is either in the count that is awaited here or sees no rig. Members they read may be
// destroyed only after that.
HostRig::~HostRig() {
  threads_.clear();
  current.store(nullptr);
  AwaitCallbacksReturned();
  for (int choice : {kShortFile, kOtherRateFile, kLongFile}) std::remove(paths_[choice].c_str());
}

HostRig* HostRig::Current() { return current.load(); }

IOM_DRIVER& HostRig::Driver() const { return test_support::TheHost().driver; }
void* HostRig::Context() const { return Driver().driverContext; }

// Channels count from 0 for each kind. With 2 capture slots, slot 1 is capture channel 1 and slot
// 3 is playback channel 1.
int16_t HostRig::ChannelOf(int slot) const {
  return static_cast<int16_t>(IsCaptureSlot(slot) ? slot : slot - options.captureSlots);
}

// Compares the host's areas with the fill that Open laid down, so nothing in the host may write to
// them while the block lives. A difference is told as a violation, and the caller goes on.
bool HostRig::CheckHostBytes(const IOM_STREAM* block, const char* after) {
  const bool good = Untouched(block->hostArea4, sizeof block->hostArea4, kHostFill) &&
                    Untouched(block->hostArea48, sizeof block->hostArea48, kHostFill) &&
                    Untouched(block->hostArea188, sizeof block->hostArea188, kHostFill) &&
                    Untouched(block->hostArea196, sizeof block->hostArea196, kHostFill) &&
                    Untouched(block->hostArea216, sizeof block->hostArea216, kHostFill);
  if (!good)
    Violation(std::string("the module wrote into the host's bytes of a block by ") + after);
  return good;
}

// Returns null when the module refuses the stream. The block belongs to this method until Install
// hands it to the table, so the failure path deletes it.
Incarnation* HostRig::Open(int slot, int32_t kind, bool withCallback) {
  auto* block = new IOM_STREAM;
  std::memset(block, kHostFill, sizeof *block);
  block->kind = kind;
  block->channel = ChannelOf(slot);
  // Cleared because the fill would look like a pointer: the test after the call could not tell a
  // stream the module set from bytes it left alone.
  block->moduleStream = nullptr;
  // Created before the call into the module, because its token must already be in the block as the
  // user value.
  Incarnation* inc = incarnations.Create(slot, kind == IOM_STREAM_CAPTURE, withCallback);
  block->userData = inc->token;
  block->dataCallback = inc->capture && withCallback ? &DataCallback : nullptr;
  block->eventCallback = !inc->capture && withCallback ? &EventCallback : nullptr;
  const int32_t status = Driver().pfnOpenStream(Context(), block);
  if (status != IOM_OK || block->moduleStream == nullptr) {
    Violation("pfnOpenStream of a new " + Name(inc) + " gave " + std::to_string(status));
    delete block;
    return nullptr;
  }
  const bool playbackSlots = block->pfnUnsupportedA != nullptr && block->pfnGetSource != nullptr &&
                             block->pfnSetSource != nullptr && block->pfnUnsupportedB != nullptr &&
                             block->pfnPlay != nullptr && block->pfnStop != nullptr;
  // A capture stream must have these six entries written as null. The fill makes them non-null
  // beforehand, so an entry the module skipped shows up here.
  const bool captureSlots = block->pfnUnsupportedA == nullptr && block->pfnGetSource == nullptr &&
                            block->pfnSetSource == nullptr && block->pfnUnsupportedB == nullptr &&
                            block->pfnPlay == nullptr && block->pfnStop == nullptr;
  if (block->pfnSetParams == nullptr || block->pfnGetInfo == nullptr ||
      !(inc->capture ? captureSlots : playbackSlots)) {
    Violation("pfnOpenStream of a new " + Name(inc) + " left the wrong entries in its block");
  }
  CheckHostBytes(block, "pfnOpenStream");
  // From here on other threads can acquire the block, so all checks that read it as freshly opened
  // come first.
  blocks.Install(slot, block, inc);
  TheFigures().streams.fetch_add(1);
  Trace("opened " + Name(inc));
  return inc;
}

// Makes one pfnPlay call and decides from the state before and after it what reports the timeline
// may expect. Returns the play's order number, taken before the call.
int64_t HostRig::PlayOn(IOM_STREAM* block, Incarnation* inc, int32_t noWait, bool fromLoop) {
  const CallbackFrame* own = InCallbackOf(inc);
  const bool fromOwnReport = own != nullptr && own->report;
  const bool outerOnCaller = fromOwnReport && own->callerReport;
  // Even while no StartAll or StopAll is under way. Read before the call and again after it: only
  // the same even number both times makes the strict checks below valid.
  const int64_t epochBefore = driverEpoch.load();
  const bool startedBefore = inc->everStarted.load();
  const int32_t workerBefore = inc->worker.load();

  // Number and timeline entry come before the call, since a worker may report the play before
  // pfnPlay has returned.
  const int64_t seq = NextSeq();
  const uint64_t id = inc->timeline.BeginPlay(seq);
  // While this frame is on the stack, OnReport takes a report of the stream on this thread as the
  // caller's and counts it here instead of in the timeline.
  PlayFrames().push_back(PlayFrame{inc, 0, 0});
  int32_t status;
  {
    CallMark mark(noWait != 0 ? "pfnPlay(noWait 1)" : "pfnPlay(noWait 0)");
    status = block->pfnPlay(block, noWait);
  }
  // Plays nested inside the reports have popped their own frames by now, so the last frame is this
  // call's again.
  const int callerReports = PlayFrames().back().callerReports;
  const int deferred = PlayFrames().back().deferred;
  PlayFrames().pop_back();
  const int64_t epochAfter = driverEpoch.load();
  const bool startedAfter = inc->everStarted.load();
  TheFigures().plays.fetch_add(1);

  // From inside its own report a play past the bound of deferred reports is
  // refused, and never heard.
  const bool refused = status == IOM_E_FAIL && fromOwnReport;
  if (status != IOM_OK && !refused) {
    Violation("pfnPlay of " + Name(inc) + " gave " + std::to_string(status));
  }
  // Found again: the call may have grown this thread's frames.
  CallbackFrame* asking = fromOwnReport ? InCallbackOf(inc) : nullptr;
  if (outerOnCaller && !refused && !asking->playAsked) {
    // The stream has no worker: the pfnPlay whose report this is reports the
    // play once the report has returned; more asks from the same report
    // share that play.
    for (auto it = PlayFrames().rbegin(); it != PlayFrames().rend(); ++it) {
      // The search runs from the innermost frame outwards, as in OnReport, so the deferred play is
      // charged to the same call that counted the report.
      if (it->inc == inc) {
        ++it->deferred;
        break;
      }
    }
  }
  if (fromOwnReport && !refused) {
    asking->playAsked = true;
  }
  // The play itself, and after its report the plays deferred from inside
  // the reports, one after another up to the limit.
  if (callerReports > 1 + deferred) {
    // With 2 deferred plays up to 3 reports are right, and a fourth is a violation.
    Violation("one pfnPlay of " + Name(inc) + " was reported " + std::to_string(callerReports) +
              " times on the caller's thread, with " + std::to_string(deferred) +
              " plays asked for from inside its reports");
  }
  // The model's view holds for the whole call only when no StartAll or
  // StopAll began or ended meanwhile.
  const bool settled = epochBefore == epochAfter && epochBefore % 2 == 0;
  // The order of the tests matters: a stream that cannot be heard comes first, then a play from
  // its own report, then what was seen on this thread, and only then what the model knew of Start.
  PlayKind kind;
  if (!inc->hasCallback || refused) {
    kind = PlayKind::kSilent;
  } else if (fromOwnReport) {
    // Served by the worker, or, when the stream cannot serve it, reported by
    // the worker after the report that asked for it: once either way, but for
    // a looping host whose chain of deferred plays reaches the limit. One
    // deferred inside a report on a caller's thread is counted there.
    kind = outerOnCaller || fromLoop ? PlayKind::kOptional : PlayKind::kAccepted;
  } else if (callerReports > 0) {
    kind = PlayKind::kCallerReported;
    // The lower bound to the check above. With 2 deferred plays and a limit no smaller, both
    // checks together demand exactly 3 reports. It is dropped once a close of the stream has
    // begun.
    if (settled && !inc->gone.load() &&
        callerReports < 1 + std::min(deferred, static_cast<int>(IOM_DEFERRED_REPORT_LIMIT))) {
      Violation("pfnPlay of " + Name(inc) + " was reported " + std::to_string(callerReports) +
                " times on the caller's thread, although " + std::to_string(deferred) +
                " plays were asked for from inside its reports");
    }
    if (settled && workerBefore == kHasWorker) {
      Violation("pfnPlay of " + Name(inc) +
                " was reported on the caller's thread although the stream has a worker");
    }
    if (settled && !startedBefore) {
      Violation("pfnPlay of " + Name(inc) + " before its first Start was heard");
    }
  } else if (!startedBefore && !startedAfter) {
    // A StartAll that overlaps the call may start the worker before the
    // model marks the stream started: the play may then be served.
    kind = settled ? PlayKind::kSilent : PlayKind::kOptional;
  } else if (!startedBefore) {
    // The first Start was marked during the call, so the play may have come before or after it,
    // and either outcome is right.
    kind = PlayKind::kOptional;
  } else {
    kind = PlayKind::kAccepted;
    if (settled && workerBefore == kNoWorker) {
      Violation("pfnPlay of " + Name(inc) +
                ", which has no worker, returned without a report on the caller's thread");
    }
  }
  inc->timeline.EndPlay(id, kind);
  // Indexed by the value of PlayKind, so the texts must keep the order of that enum.
  static const char* const kinds[] = {"pending", "accepted", "may be heard",
                                      "reported on the caller's thread", "silent"};
  Trace("pfnPlay(noWait " + std::to_string(noWait) + ") of " + Name(inc) + " at order " +
        std::to_string(seq) + ": " + kinds[static_cast<int>(kind)]);
  return seq;
}

// As in the calls below, a null expected takes whatever stream the slot holds. Otherwise the job
// is dropped when the slot has passed to another stream since it was posted.
void HostRig::Play(int slot, Incarnation* expected, bool wait) {
  BlockTable::Use use;
  if (!blocks.Acquire(slot, &use) || (expected != nullptr && use.inc != expected)) return;
  if (use.inc->capture) return;
  // A waiting play must end by itself: its stream runs on a live device, no
  // fault can keep the data from ending, and someone steps the clock.
  const bool mayWait = wait && !faultArmed.load() && use.inc->worker.load() == kHasWorker &&
                       use.inc->live.load() && !(options.stepped && OnMainThread());
  PlayOn(use.block, use.inc, mayWait ? 0 : 1);
}

void HostRig::Stop(int slot, Incarnation* expected) {
  BlockTable::Use use;
  if (!blocks.Acquire(slot, &use) || (expected != nullptr && use.inc != expected)) return;
  if (use.inc->capture) return;
  const int32_t status = use.block->pfnStop(use.block);
  if (status != IOM_OK)
    Violation("pfnStop of " + Name(use.inc) + " gave " + std::to_string(status));
}

void HostRig::SetSource(int slot, Incarnation* expected, int choice) {
  BlockTable::Use use;
  if (!blocks.Acquire(slot, &use) || (expected != nullptr && use.inc != expected)) return;
  if (use.inc->capture) return;
  // Held over the call and the update of the model, so that GetSource on another thread cannot
  // compare the module's new path with the model's old one.
  std::lock_guard<std::mutex> config(blocks.ConfigLock(slot));
  const std::string& path = PathOf(choice);
  const int32_t status = use.block->pfnSetSource(use.block, path.c_str());
  // Only the length is refused here; the path of a missing file must be accepted.
  const int32_t due = choice == kTooLongPath ? IOM_E_TOOLONG : IOM_OK;
  if (status != due) {
    Violation("pfnSetSource of " + Name(use.inc) + " with a path of " +
              std::to_string(path.size()) + " characters gave " + std::to_string(status));
  }
  // After a refusal the model keeps the old path, and GetSource then demands that the module kept
  // it too.
  if (status == IOM_OK) {
    use.inc->path = path;
    use.inc->sourceValid.store(choice != kMissingFile);
  }
  Trace("pfnSetSource of " + Name(use.inc) + " with source " + std::to_string(choice) + ": " +
        std::to_string(status));
}

void HostRig::GetSource(int slot, Incarnation* expected) {
  BlockTable::Use use;
  if (!blocks.Acquire(slot, &use) || (expected != nullptr && use.inc != expected)) return;
  if (use.inc->capture) return;
  std::lock_guard<std::mutex> config(blocks.ConfigLock(slot));
  char buffer[kSourceBuffer];
  std::memset(buffer, kParamsFill, sizeof buffer);
  const int32_t status = use.block->pfnGetSource(use.block, buffer);
  // The bounded search copes with a missing terminator: the length is then IOM_MAX_SOURCE_PATH +
  // 1, which the next test rejects.
  const size_t length = strnlen(buffer, IOM_MAX_SOURCE_PATH + 1);
  if (status != IOM_OK || length > IOM_MAX_SOURCE_PATH ||
      use.inc->path != std::string(buffer, length) ||
      !Untouched(reinterpret_cast<uint8_t*>(buffer) + IOM_MAX_SOURCE_PATH + 1,
                 sizeof buffer - IOM_MAX_SOURCE_PATH - 1, kParamsFill)) {
    Violation("pfnGetSource of " + Name(use.inc) + " did not give back the path set last");
  }
}

void HostRig::SetParams(int slot, Incarnation* expected, uint16_t mask, int32_t a, int32_t b,
                        uint32_t gainBits) {
  BlockTable::Use use;
  if (!blocks.Acquire(slot, &use) || (expected != nullptr && use.inc != expected)) return;
  std::lock_guard<std::mutex> config(blocks.ConfigLock(slot));
  IOM_STREAM_PARAMS params;
  std::memset(&params, kParamsFill, sizeof params);
  params.valueA = a;
  params.valueB = b;
  // The gain travels as raw bits, so that any pattern, even a NaN, can be compared exactly in
  // GetInfo.
  std::memcpy(&params.gain, &gainBits, sizeof gainBits);
  params.validMask = mask;
  const int32_t status = use.block->pfnSetParams(use.block, &params);
  if (status != IOM_OK) {
    Violation("pfnSetParams of " + Name(use.inc) + " gave " + std::to_string(status));
    return;
  }
  // Each kind stores only its own values and must ignore the other mask bits: gain and value A
  // together change only the gain of a capture stream, and only value A of a playback stream.
  if (use.inc->capture) {
    if ((mask & IOM_PARAM_GAIN) != 0) use.inc->gainBits = gainBits;
  } else {
    if ((mask & IOM_PARAM_VALUE_A) != 0) use.inc->valueA = a;
    if ((mask & IOM_PARAM_VALUE_B) != 0) use.inc->valueB = b;
  }
}

void HostRig::GetInfo(int slot, Incarnation* expected) {
  BlockTable::Use use;
  if (!blocks.Acquire(slot, &use) || (expected != nullptr && use.inc != expected)) return;
  std::lock_guard<std::mutex> config(blocks.ConfigLock(slot));
  IOM_STREAM_PARAMS params;
  std::memset(&params, kParamsFill, sizeof params);
  const int32_t status = use.block->pfnGetInfo(use.block, &params);
  uint32_t gain;
  std::memcpy(&gain, &params.gain, sizeof gain);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&params);
  // Rate and value C are the same for both kinds. The rest differs: the module must leave bytes 14
  // and 15 alone for capture, and bytes 14 to 19 for playback.
  bool good = status == IOM_OK && params.sampleRate == 44100 && params.valueC == 0;
  if (use.inc->capture) {
    good = good && params.valueA == 0 && params.valueB == 0 && gain == use.inc->gainBits &&
           params.validMask == (IOM_PARAM_GAIN | IOM_PARAM_INFO) &&
           Untouched(bytes + 14, 2, kParamsFill);
  } else {
    good = good && params.valueA == use.inc->valueA && params.valueB == use.inc->valueB &&
           params.validMask == (IOM_PARAM_VALUE_A | IOM_PARAM_VALUE_B | IOM_PARAM_INFO) &&
           Untouched(bytes + 14, 6, kParamsFill);
  }
  if (!good) Violation("pfnGetInfo of " + Name(use.inc) + " did not report the stored values");
}

void HostRig::Unsupported(int slot, Incarnation* expected) {
  BlockTable::Use use;
  if (!blocks.Acquire(slot, &use) || (expected != nullptr && use.inc != expected)) return;
  if (use.inc->capture) return;
  if (use.block->pfnUnsupportedA(use.block) != IOM_E_NOTSUPPORTED ||
      use.block->pfnUnsupportedB(use.block) != IOM_E_NOTSUPPORTED) {
    Violation("an unsupported entry of " + Name(use.inc) + " did not answer IOM_E_NOTSUPPORTED");
  }
}

// False when the slot cannot be claimed or holds another stream than expected. The claim comes
// first, so that only one thread closes a stream.
bool HostRig::Close(int slot, Incarnation* expected, bool flipKind) {
  IOM_STREAM* block;
  Incarnation* inc;
  if (!blocks.ClaimClose(slot, &block, &inc)) return false;
  if (expected != nullptr && inc != expected) {
    // Not the stream the job was for: give the slot back as it was.
    blocks.Install(slot, block, inc);
    return false;
  }
  // Set before the call, because a pfnPlay still running on this stream reads it to relax its
  // count of reports.
  inc->gone.store(true);
  const CallbackFrame* own = InCallbackOf(inc);
  // Changes only what the module sees in the block; the rig's own checks go on using inc->capture.
  if (flipKind) block->kind = inc->capture ? 1 : IOM_STREAM_CAPTURE;
  {
    CallMark mark(own != nullptr ? "pfnCloseStream from the stream's own callback"
                                 : "pfnCloseStream");
    Driver().pfnCloseStream(Context(), block);
  }
  // Taken after the return, so a callback that began during the close has a smaller number and is
  // not blamed.
  inc->closeReturnedSeq.store(NextSeq());
  Trace(std::string("closed ") + Name(inc) + (own != nullptr ? " from its own callback" : "") +
        (flipKind ? " with its kind changed" : ""));
  CheckHostBytes(block, "pfnCloseStream");
  // Comes after the check of the host's bytes, the last use of the block here. What follows reads
  // only the Incarnation.
  blocks.Finish(slot);
  Figures& figures = TheFigures();
  figures.closes.fetch_add(1);
  if (own != nullptr) figures.ownCloses.fetch_add(1);
  // A close from elsewhere ends the worker, which serves what was asked of it
  // first; a stream closed from its own report cannot serve plays queued
  // behind that report.
  if (!inc->capture && inc->hasCallback) CheckPlays(inc, own == nullptr, "once closed");
  return true;
}

// The totals are added even when the check fails, so the printed figures include streams with
// violations.
void HostRig::CheckPlays(Incarnation* inc, bool complete, const char* when) {
  std::string problem;
  TimelineTotals totals;
  if (!inc->timeline.Check(complete, &problem, &totals)) {
    Violation(Name(inc) + ", " + when + ": " + problem);
  }
  TheFigures().AddTimeline(totals);
}

bool HostRig::Post(int thread, std::function<void()> job) {
  // The number wraps around: with 3 threads, job thread 4 goes to thread 1. The rig needs at least
  // one host thread for this.
  return threads_[static_cast<size_t>(thread) % threads_.size()]->Post(std::move(job));
}

void HostRig::Quiesce() {
  CallMark mark("waiting for the host threads to finish their jobs");
  for (;;) {
    bool idle = true;
    for (auto& thread : threads_) idle = idle && thread->Idle();
    if (idle) return;
    // On a stepped clock a job inside a waiting pfnPlay ends only as time advances, so without
    // these steps the loop might never finish.
    if (options.stepped) vcard_step(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void HostRig::StepClock(int periods) {
  if (options.stepped && periods > 0) vcard_step(periods);
}

} // namespace stress
