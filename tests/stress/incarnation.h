// One stream as the host knows it, from its pfnOpenStream to its
// pfnCloseStream: the model's view of it and the checks of its callbacks.
// Its token is the block's userData, so a callback names the stream it is
// for even after the block is gone. Incarnations live until the run ends.
#ifndef TESTS_STRESS_INCARNATION_H
#define TESTS_STRESS_INCARNATION_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "counter_check.h"
#include "play_timeline.h"

namespace stress {

// What the model knows of the stream's worker.
enum WorkerState : int32_t { kNoWorker, kHasWorker, kWorkerUnknown };

// What a callback of the stream does once, when the main thread has asked for
// it: close a block (another one or its own) or play one.
enum OrderAction : int32_t { kNoOrder, kCloseOrder, kPlayOrder };
enum OrderWhen : int32_t { kAnyTime, kDuringStopAll, kDuringStartAll };

struct Incarnation {
  Incarnation(uint32_t token, int slot, bool capture, bool hasCallback)
      : token(token), slot(slot), capture(capture), hasCallback(hasCallback) {}

  const uint32_t token;
  const int slot;
  const bool capture;
  const bool hasCallback;

  // Written by the thread that closed the stream, once pfnCloseStream returned.
  std::atomic<int64_t> closeReturnedSeq{0};
  // Its close has been claimed: the main thread's model leaves it alone.
  std::atomic<bool> gone{false};

  // The model, written by the main thread while the driver epoch is odd
  // (inside StartAll and StopAll) and read by every thread.
  std::atomic<bool> everStarted{false};
  std::atomic<int32_t> worker{kNoWorker};
  std::atomic<bool> live{false}; // data flows, plays end by themselves
  std::atomic<bool> halting{false};
  // A rescan freed the device under its worker: the next StartAll that
  // reaches it enables its channel again.
  std::atomic<bool> lapsed{false};
  std::atomic<bool> haltFlagged{false}; // a halt that serves too long was reported

  // What its callbacks do.
  std::atomic<bool> looping{false};
  std::atomic<int32_t> loopBudget{0};
  std::atomic<int32_t> slowReportMs{0};
  std::atomic<int32_t> orderAction{kNoOrder};
  std::atomic<int32_t> orderTarget{-1};
  std::atomic<int32_t> orderWhen{kAnyTime};

  // Source jobs posted to host threads and not finished, and whether the
  // last one that finished named a file that opens.
  std::atomic<int32_t> sourceJobs{0};
  std::atomic<bool> sourceValid{false};

  // Under the slot's configuration lock.
  std::string path;
  int32_t valueA = 2;
  int32_t valueB = 0;
  uint32_t gainBits = 0x3F800000; // 1.0f

  CounterCheck counter;
  PlayTimeline timeline;
};

// Every incarnation of a run, found by token from any thread.
class Incarnations {
public:
  Incarnation* Create(int slot, bool capture, bool hasCallback);
  Incarnation* Find(uint32_t token);
  size_t Count();

private:
  static constexpr uint32_t kFirstToken = 0x51000;
  std::mutex mutex_;
  std::deque<std::unique_ptr<Incarnation>> all_;
};

} // namespace stress

#endif
