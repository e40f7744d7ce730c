// The plays of one playback stream and the reports its worker made, in one
// order, and the rule that ties them together:
// - an accepted play (pfnPlay while the stream had a running worker and no
//   halt had begun) is reported exactly once; plays asked for while an
//   earlier one was still waiting may be served as one play (requests are
//   not queued): those are counted as merged, not failed;
// - a play asked for from inside the stream's own report is reported once:
//   by the worker, served or, when the stream cannot serve it (during its
//   halt), after the report that asked for it; past the bound of deferred
//   reports it is refused (IOM_E_FAIL) and never heard;
// - no report comes without a play before it.
// Reports made on the caller's thread inside pfnPlay are not part of it: the
// caller checks those itself.
#ifndef TESTS_STRESS_PLAY_TIMELINE_H
#define TESTS_STRESS_PLAY_TIMELINE_H

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace stress {

enum class PlayKind {
  kPending,        // pfnPlay has not returned yet
  kAccepted,       // served by the worker: one report
  kOptional,       // may be heard once or not at all
  kCallerReported, // reported inside pfnPlay on the caller's thread
  kSilent,         // not heard: the stream had never started, or has no callback
};

struct TimelineTotals {
  uint64_t accepted = 0;
  uint64_t optional = 0;
  uint64_t reports = 0;
  uint64_t merged = 0;
  int64_t latencyNsMax = 0;
  int64_t latencyNsTotal = 0;
  uint64_t latencyCount = 0;
};

class PlayTimeline {
public:
  // Any thread. BeginPlay before pfnPlay is called, EndPlay once it returned.
  uint64_t BeginPlay(int64_t seq);
  void EndPlay(uint64_t id, PlayKind kind);
  // The worker's report, as it begins.
  void Report(int64_t seq);

  // Any thread: a report began after the event `seq`.
  bool ReportedAfter(int64_t seq);

  // With `complete`, the stream's worker has ended: every accepted play must
  // have been reported. Returns false with the reason on a fault. A complete
  // check that passes folds what it saw into `totals` and forgets it.
  bool Check(bool complete, std::string* problem, TimelineTotals* totals);

private:
  struct Event {
    int64_t seq;
    int64_t ns;
    bool report;
    PlayKind kind;
  };

  std::mutex mutex_;
  std::deque<Event> events_;
  uint64_t firstId_ = 0; // id of events_.front()
};

} // namespace stress

#endif
