// Requests from host threads to the worker: play, stop and reload. They reach
// the worker only through the stream's events; the entries never take `lock`.
#include "playback/playback_stream.h"

// Host thread, or the worker itself from inside its own report.
//
// Each play request takes a ticket. The worker signals doneEvent only once
// every ticket handed out so far is finished (or as it ends), and a request
// resets doneEvent as it takes its ticket, both under requestLock: so a
// waiting request is released by the end of its own play, never by the end of
// the play it interrupted, and never waits on a worker that has ended.
int32_t CAsioOutput::Play(int32_t noWait) {
  uint64_t ticket = 0;
  IOM_EVENT_CALLBACK report = nullptr;
  uint32_t reportUser = 0;
  {
    platform::ScopedLock hold(requestLock);
    if (!workerAlive) {
      report = callback;
      reportUser = userData;
    } else {
      ticket = ++playsRequested;
      events[doneEvent].Reset();
      events[stopEvent].Set();
      events[playEvent].Set();
    }
  }
  if (report != nullptr) {
    // No worker: the play is over before it began, reported right here.
    report(reportUser, IOM_EVENT_PLAY_DONE);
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
    }
    events[doneEvent].Wait(platform::kInfinite);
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
