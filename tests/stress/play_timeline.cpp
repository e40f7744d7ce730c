/*
 * Logs plays and reports as events under one mutex, then replays them in sequence order to match
 * them. A play is entered as pending by BeginPlay and gets its kind from EndPlay through the id
 * returned; a report is entered whole. Check may run at any time, but only a complete check that
 * passes empties the log.
 */
#include "play_timeline.h"

#include <algorithm>
#include <vector>

#include "clock_order.h"

namespace stress {

uint64_t PlayTimeline::BeginPlay(int64_t seq) {
  std::lock_guard<std::mutex> hold(mutex_);
  events_.push_back(Event{seq, NowNs(), false, PlayKind::kPending});
  // Ids keep counting across cleared logs: with firstId_ 10 and three events held, the newest is
  // id 12, at index 2.
  return firstId_ + events_.size() - 1;
}

void PlayTimeline::EndPlay(uint64_t id, PlayKind kind) {
  std::lock_guard<std::mutex> hold(mutex_);
  events_[static_cast<size_t>(id - firstId_)].kind = kind;
}

void PlayTimeline::Report(int64_t seq) {
  // Read before the lock is taken, so that waiting for the mutex does not count as latency.
  const int64_t ns = NowNs();
  std::lock_guard<std::mutex> hold(mutex_);
  events_.push_back(Event{seq, ns, true, PlayKind::kAccepted});
}

bool PlayTimeline::ReportedAfter(int64_t seq) {
  std::lock_guard<std::mutex> hold(mutex_);
  for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
    if (it->report && it->seq > seq) return true;
  }
  return false;
}

bool PlayTimeline::Check(bool complete, std::string* problem, TimelineTotals* totals) {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<Event> order;
  for (const Event& event : events_) {
    if (!event.report && event.kind == PlayKind::kPending) {
      // A play still in progress: nothing is complete yet.
      if (complete) return true;
      continue;
    }
    if (event.report || event.kind == PlayKind::kAccepted || event.kind == PlayKind::kOptional) {
      order.push_back(event);
    }
  }
  // The caller draws seq before the event is logged under the lock, so two threads can log in the
  // opposite order to their numbers.
  std::stable_sort(order.begin(), order.end(),
                   [](const Event& a, const Event& b) { return a.seq < b.seq; });

  uint64_t accepted = 0;
  uint64_t optional = 0;
  uint64_t reports = 0;
  int64_t lastAccepted = 0;
  int64_t lastReport = 0;
  std::vector<int64_t> waiting; // accepted plays since the last report: when they began
  TimelineTotals seen;
  for (const Event& event : order) {
    if (!event.report) {
      if (event.kind == PlayKind::kAccepted) {
        ++accepted;
        lastAccepted = event.seq;
        waiting.push_back(event.ns);
      } else {
        ++optional;
      }
      continue;
    }
    ++reports;
    lastReport = event.seq;
    // Checked at each report rather than on the totals: a report followed by its only play would
    // balance in the end, yet fails here with 1 > 0.
    if (reports > accepted + optional) {
      *problem = "report " + std::to_string(reports) + " came with only " +
                 std::to_string(accepted) + " accepted plays and " + std::to_string(optional) +
                 " that may be heard before it: a report without a play";
      return false;
    }
    // One report answers every accepted play waiting, each with its own latency: plays begun at 10
    // and 30 ms and a report at 50 ms add 40 and 20 ms.
    for (int64_t began : waiting) {
      const int64_t latency = event.ns - began;
      seen.latencyNsMax = std::max(seen.latencyNsMax, latency);
      seen.latencyNsTotal += latency;
      ++seen.latencyCount;
    }
    waiting.clear();
  }
  if (!complete) return true;
  // A report after the last accepted play also covers the earlier ones, so comparing these two is
  // enough.
  if (accepted > 0 && lastAccepted > lastReport) {
    *problem = "the accepted play at order " + std::to_string(lastAccepted) +
               " was never reported (" + std::to_string(accepted) + " accepted, " +
               std::to_string(reports) + " reports)";
    return false;
  }
  seen.accepted = accepted;
  seen.optional = optional;
  seen.reports = reports;
  // Five accepted plays and three reports count as two merged. Reports of optional plays can
  // exceed the accepted ones, and the unsigned difference would then wrap.
  seen.merged = accepted > reports ? accepted - reports : 0;
  totals->accepted += seen.accepted;
  totals->optional += seen.optional;
  totals->reports += seen.reports;
  totals->merged += seen.merged;
  totals->latencyNsMax = std::max(totals->latencyNsMax, seen.latencyNsMax);
  totals->latencyNsTotal += seen.latencyNsTotal;
  totals->latencyCount += seen.latencyCount;
  firstId_ += events_.size();
  events_.clear();
  return true;
}

} // namespace stress
