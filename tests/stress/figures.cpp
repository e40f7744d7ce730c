/*
 * Sums counts and times from all threads into process-wide atomics and formats them as text.
 * StopAll times and timeline totals come in through the two Add methods, while other code raises
 * the plain counters directly. Each field is updated on its own, so the text is consistent only
 * once the threads that add to it are quiet.
 */
#include "figures.h"

#include <cstdio>

namespace stress {

namespace {

// A failed exchange reloads `seen`, so a larger value stored by another thread is kept. Raising 5
// to 9 while another thread stores 7 retries against 7; had it stored 12, the loop would end.
void Raise(std::atomic<int64_t>& maximum, int64_t value) {
  int64_t seen = maximum.load();
  while (value > seen && !maximum.compare_exchange_weak(seen, value)) {
  }
}

double Ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }

} // namespace

void Figures::AddStopAll(int64_t ns) {
  stopAlls.fetch_add(1);
  stopAllNsTotal.fetch_add(ns);
  Raise(stopAllNsMax, ns);
}

// Counts and sums are added, but the longest latency is a maximum and must not be summed.
void Figures::AddTimeline(const TimelineTotals& totals) {
  accepted.fetch_add(totals.accepted);
  merged.fetch_add(totals.merged);
  optional.fetch_add(totals.optional);
  latencyNsTotal.fetch_add(totals.latencyNsTotal);
  latencyCount.fetch_add(totals.latencyCount);
  Raise(latencyNsMax, totals.latencyNsMax);
}

std::string Figures::Text() const {
  char text[1024];
  // Both divisors are loaded once, so that the test for zero and the division see the same value.
  const uint64_t stops = stopAlls.load();
  const uint64_t served = latencyCount.load();
  std::snprintf(
      text, sizeof text,
      "runs %llu, steps %llu, streams %llu, faults injected %llu\n"
      "capture: %llu deliveries, %llu bytes checked against the counter, %llu ring gaps\n"
      "playback: %llu plays, %llu accepted, %llu merged, %llu that may be heard; "
      "%llu worker reports, %llu on the caller's thread\n"
      "closes %llu (%llu from callbacks, %llu of the callback's own block), "
      "StartAll %llu, StopAll %llu, rescans %llu\n"
      "StopAll: mean %.1f ms, max %.1f ms; play to report: mean %.1f ms, max %.1f ms",
      static_cast<unsigned long long>(runs.load()), static_cast<unsigned long long>(steps.load()),
      static_cast<unsigned long long>(streams.load()),
      static_cast<unsigned long long>(faultsInjected.load()),
      static_cast<unsigned long long>(deliveries.load()),
      static_cast<unsigned long long>(bytesChecked.load()),
      static_cast<unsigned long long>(ringGaps.load()),
      static_cast<unsigned long long>(plays.load()),
      static_cast<unsigned long long>(accepted.load()),
      static_cast<unsigned long long>(merged.load()),
      static_cast<unsigned long long>(optional.load()),
      static_cast<unsigned long long>(workerReports.load()),
      static_cast<unsigned long long>(callerReports.load()),
      static_cast<unsigned long long>(closes.load()),
      static_cast<unsigned long long>(callbackCloses.load()),
      static_cast<unsigned long long>(ownCloses.load()),
      static_cast<unsigned long long>(startAlls.load()), static_cast<unsigned long long>(stops),
      static_cast<unsigned long long>(rescans.load()),
      stops != 0 ? Ms(stopAllNsTotal.load()) / static_cast<double>(stops) : 0.0,
      Ms(stopAllNsMax.load()),
      served != 0 ? Ms(latencyNsTotal.load()) / static_cast<double>(served) : 0.0,
      Ms(latencyNsMax.load()));
  return text;
}

Figures& TheFigures() {
  // Built on first use, which the language makes safe when several threads arrive together.
  static Figures figures;
  return figures;
}

} // namespace stress
