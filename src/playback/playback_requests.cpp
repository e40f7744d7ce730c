// Requests from host threads to the worker: play, stop and reload. They reach
// the worker only through the stream's events; the entries never take `lock`.
#include "playback/playback_stream.h"

namespace {
// A waiter re-checks its ticket at least this often: another waiter may reset
// doneEvent between this waiter's check and its wait.
constexpr uint32_t kDoneRecheckMs = 20;
} // namespace

// Host thread, or the worker itself from inside its own report.
//
// Each play request takes a ticket; the worker counts the plays it has
// finished and signals doneEvent after every one. A waiting request returns
// once the count has reached its ticket, so the end of its own play releases
// it even when a later request interrupted that play. A signal that comes for
// an earlier play is cleared by the waiter that finds its own play unfinished:
// every earlier ticket learns of its end through the count, not the event. A
// waiter sleeps between checks and never spins on a signalled event; the end
// of the worker finishes every ticket.
//
// A play asked for from inside one of the stream's own reports when it cannot
// start (no worker, or a halt has begun) is neither served nor reported: the
// host hears of it as of a play before the first Start, and a host that plays
// again from every report neither holds up the halt nor recurses.
int32_t CAsioOutput::Play(int32_t noWait) {
  uint64_t ticket = 0;
  IOM_EVENT_CALLBACK report = nullptr;
  uint32_t reportUser = 0;
  {
    platform::ScopedLock hold(requestLock);
    if ((!workerAlive || halting) && InOwnReport()) {
      return IOM_OK;
    }
    if (!workerAlive) {
      report = callback;
      reportUser = userData;
    } else {
      ticket = ++playsRequested;
      events[stopEvent].Set();
      events[playEvent].Set();
    }
  }
  if (report != nullptr) {
    // No worker: the play is over before it began, reported right here. The
    // report may close the block: nothing of the stream is touched after it.
    Report(report, reportUser);
    return IOM_OK;
  }
  // From inside the stream's own report the worker cannot serve the play until
  // the report returns: waiting here would wait for ever. The play is queued.
  if (noWait != 0 || OnWorkerThread()) {
    return IOM_OK;
  }
  for (;;) {
    {
      platform::ScopedLock hold(requestLock);
      if (playsFinished >= ticket) {
        break;
      }
      events[doneEvent].Reset();
    }
    events[doneEvent].Wait(kDoneRecheckMs);
  }
  return IOM_OK;
}

// Host thread. A stop with no play in progress stays signalled until the next
// play begins, which clears it.
int32_t CAsioOutput::Stop() {
  platform::ScopedLock hold(requestLock);
  if (workerAlive) {
    events[stopEvent].Set();
  }
  return IOM_OK;
}

// Host thread. Without a worker the next launch opens whatever the path holds.
void CAsioOutput::RequestLoad() {
  platform::ScopedLock hold(requestLock);
  if (workerAlive) {
    events[loadEvent].Set();
  }
}
