// The host's side of a run: the module's driver table, the stream blocks, the
// two callbacks, the host threads, and the per-stream entries called with
// their results checked. Written against iom.h alone; the card and the
// decoder are reached through their control interfaces only.
//
// Threads: the per-stream entries and Close may be called from any thread,
// callbacks included; Open, Quiesce and StepClock from the main thread.
#ifndef TESTS_STRESS_HOST_RIG_H
#define TESTS_STRESS_HOST_RIG_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <iom/iom.h>

#include "block_table.h"
#include "host_thread.h"
#include "incarnation.h"

namespace stress {

// What a playback stream is given to play.
enum SourceChoice : int {
  kShortFile,     // 20 ms at 44,100 Hz
  kOtherRateFile, // 30 ms at 48,000 Hz
  kLongFile,      // 300 ms at 44,100 Hz
  kMissingFile,   // a path that does not open
  kTooLongPath,   // 513 characters: refused
  kSourceChoices
};

struct RigOptions {
  int captureSlots = 2;  // slot i records input channel i
  int playbackSlots = 2; // slot captureSlots + j plays output channel j
  bool stepped = false;  // the card's clock runs only when stepped
  int hostThreads = 2;
};

class HostRig {
public:
  // The slowest a report of the host is made (its "slow reports" step).
  static constexpr int32_t kSlowestReportMs = 300;
  // A StopAll halts the streams one after another; until a stream's own halt
  // begins, a host that plays again from every report keeps it playing. Its
  // halt then serves the play in progress, one accepted just before, and the
  // limit of the plays deferred from their reports, each as slow as the host
  // makes it. Only a stream still reporting this long after StopAll began is
  // a fault.
  static constexpr int64_t kHaltServingLimitNs =
      10'000'000'000 + (IOM_DEFERRED_REPORT_LIMIT + 2) * int64_t{kSlowestReportMs} * 1'000'000;

  explicit HostRig(const RigOptions& options);
  ~HostRig(); // ends the host threads; the blocks must all be closed
  HostRig(const HostRig&) = delete;
  HostRig& operator=(const HostRig&) = delete;

  // The rig the callbacks report to, while one exists.
  static HostRig* Current();

  IOM_DRIVER& Driver() const;
  void* Context() const;

  int Slots() const { return blocks.Slots(); }
  bool IsCaptureSlot(int slot) const { return slot < options.captureSlots; }
  int16_t ChannelOf(int slot) const;
  const std::string& PathOf(int choice) const { return paths_[static_cast<size_t>(choice)]; }
  bool OnMainThread() const { return std::this_thread::get_id() == mainThread_; }

  // Main thread: a new block in an empty slot. `kind` 0 is capture.
  Incarnation* Open(int slot, int32_t kind, bool withCallback);

  // Any thread. Each works on the slot's open block, and does nothing when
  // the slot is empty, closing, or (with `expected`) holds another stream.
  void Play(int slot, Incarnation* expected, bool wait);
  void Stop(int slot, Incarnation* expected);
  void SetSource(int slot, Incarnation* expected, int choice);
  void GetSource(int slot, Incarnation* expected);
  void SetParams(int slot, Incarnation* expected, uint16_t mask, int32_t a, int32_t b,
                 uint32_t gainBits);
  void GetInfo(int slot, Incarnation* expected);
  void Unsupported(int slot, Incarnation* expected);
  // False when the block is in use, gone or not the one expected. The block
  // is freed as soon as pfnCloseStream returns; `flipKind` changes its kind
  // first.
  bool Close(int slot, Incarnation* expected, bool flipKind);

  // pfnPlay on a block in use, its outcome classified and checked. Returns
  // the play's place in the order of events. `fromLoop`: a looping host's
  // play, asked for from inside the stream's own report.
  int64_t PlayOn(IOM_STREAM* block, Incarnation* inc, int32_t noWait, bool fromLoop = false);

  // The two callbacks, behind the host's C functions.
  void OnDelivery(uint32_t user, const void* buffer, int32_t count);
  void OnReport(uint32_t user, int32_t code);

  // Every report of the stream accounts for a play; with `complete` (its
  // worker has ended) every accepted play has been reported.
  void CheckPlays(Incarnation* inc, bool complete, const char* when);

  // Main thread. Host threads: post a job, or wait until all are idle (the
  // clock is stepped meanwhile).
  bool Post(int thread, std::function<void()> job);
  void Quiesce();
  void StepClock(int periods);

  const RigOptions options;
  BlockTable blocks;
  Incarnations incarnations;

  // Shared with every thread.
  std::atomic<int64_t> driverEpoch{0}; // odd while StartAll or StopAll runs
  std::atomic<bool> inStartAll{false};
  std::atomic<bool> inStopAll{false};
  std::atomic<int64_t> stopAllBeganNs{0};
  std::atomic<bool> faultArmed{false};
  // A rescan holds it alone; a close from a callback shares it, so that no
  // rescan overlaps another driver call.
  std::shared_mutex rescanGate;

private:
  // `onCaller`: the report is made inside pfnPlay on a host thread.
  void ReportActions(Incarnation* inc, bool onCaller);
  void RunOrder(Incarnation* inc);
  bool CheckHostBytes(const IOM_STREAM* block, const char* after);

  const std::thread::id mainThread_;
  std::vector<std::string> paths_;
  std::atomic<bool> callbackCloseBusy_{false};
  std::vector<std::unique_ptr<HostThread>> threads_;
};

} // namespace stress

#endif
