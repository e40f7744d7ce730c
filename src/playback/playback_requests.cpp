// Requests from host threads to the worker: play, stop and reload. They reach
// the worker only through the stream's events; the entries never take `lock`.
#include "playback/playback_stream.h"

// Host thread, or the worker itself from inside its own report. A waiting
// request returns once its own play has ended, even when a later request
// interrupted it. IOM_E_FAIL for a play the deferred-report bound refuses.
int32_t CAsioOutput::Play(int32_t noWait) {
  // Another ask from the same report joins the play already deferred.
  if (DeferredPlayPending()) {
    return IOM_OK;
  }
  uint64_t ticket = 0;
  const playback::PlayTickets::Request request = tickets.Take(InOwnReport(), &ticket, [this] {
    events[stopEvent].Set();
    events[playEvent].Set();
  });
  if (request == playback::PlayTickets::Request::kDeferred) {
    return DeferReport() ? IOM_OK : IOM_E_FAIL;
  }
  if (request == playback::PlayTickets::Request::kNoWorker) {
    // The play is over before it began, reported right here. The report may
    // close the block: nothing of the stream is touched after it.
    Report();
    return IOM_OK;
  }
  // From inside the stream's own report the worker cannot serve the play until
  // the report returns: waiting here would wait for ever. The play is queued.
  if (noWait != 0 || OnWorkerThread()) {
    return IOM_OK;
  }
  tickets.Wait(ticket);
  return IOM_OK;
}

// Host thread. A stop with no play in progress stays signalled until the next
// play begins, which clears it.
int32_t CAsioOutput::Stop() {
  tickets.IfServed([this] { events[stopEvent].Set(); });
  return IOM_OK;
}

// Host thread. Without a worker the next launch opens whatever the path holds.
void CAsioOutput::RequestLoad() {
  tickets.IfServed([this] { events[loadEvent].Set(); });
}
