// The worker's life as the host drives it: Start launches it from StartAll,
// Halt ends it from StopAll, destruction ends it too.
#include "playback/playback_stream.h"

#include "audio/stream_format.h"
#include "module/stream_entry.h"
#include "module/worker_start.h"

// Host thread (StartAll, under the driver's lock). The callback and its user
// value change together, so a report never pairs a new callback with an old
// user value.
int32_t CAsioOutput::Start() {
  IOM_EVENT_CALLBACK chosen = static_cast<IOM_EVENT_CALLBACK>(&module::NoOpCallback);
  uint32_t chosenUser = 0;
  const bool keepUser = !binding.TakeCallback(&IOM_STREAM::eventCallback, &chosen, &chosenUser);
  {
    platform::ScopedLock hold(requestLock);
    callback = chosen;
    if (!keepUser) {
      userData = chosenUser;
    }
  }
  return LaunchWorker() ? IOM_OK : IOM_E_FAIL;
}

// Host thread. A worker that runs already is kept as it is: no reload, no
// event reset, no call into the ASIO library.
bool CAsioOutput::LaunchWorker() {
  if (workerThread.Exists()) {
    // Halted from inside its own report: it ends once that report returns. It
    // cannot be waited for from its own thread, nor serve a new run.
    if (OnWorkerThread()) {
      return !events[quitEvent].IsSet();
    }
    if (!events[quitEvent].IsSet()) {
      // A rescan during the run freed the device under the running worker,
      // and the run's next attach opened it again.
      if (asio::Session() != launchSession.load()) {
        EnableChannel();
        // A play begun on the freed device can never end by its data.
        events[stopEvent].Set();
      }
      return true;
    }
    ReapWorker();
  }

  SnapshotPath();
  {
    platform::ScopedLock hold(lock);
    if (LoadSource(SourceLoad::kFreeAndOpen) == 0) {
      return false;
    }
    for (platform::Event& event : events) {
      event.Reset();
    }
    playing = 0;
  }

  EnableChannel();

  tickets.Open();
  if (!workerThread.Start(&WorkerProc, this)) {
    tickets.Retire(playback::PlayTickets::Retirement::kForced);
    return false;
  }
  if (!events[startedEvent].Wait(module::kStartWaitMs)) {
    StopWorker();
    return false;
  }
  workerThread.RaisePriority();
  return true;
}

// Host thread (StartAll, under the driver's lock). The channel is enabled and
// paused; the worker unpauses it for each play. The session is stored last,
// so that a worker that sees it finds the channel enabled.
void CAsioOutput::EnableChannel() {
  const uint64_t session = asio::Session();
  const int32_t channel = binding.Channel();
  if (outputChannel.Enable(channel, &CAsioOutput::AsioOutputProc, this)) {
    asio::ChannelSetFormat16(asio::Direction::kOutput, channel);
    asio::ChannelSetRate(asio::Direction::kOutput, channel, audio::kSampleRate);
    asio::ChannelPause(asio::Direction::kOutput, channel);
  }
  launchSession.store(session);
}

// Host thread (StopAll, under the driver's lock). A play in progress is paused
// and reported by the worker before this returns.
int32_t CAsioOutput::Halt() {
  StopWorker();
  return IOM_OK;
}

// Host thread, or the worker from inside its own report. The worker serves
// any play or reload still pending, then ends.
void CAsioOutput::StopWorker() {
  if (!workerThread.Exists()) {
    return;
  }
  // From here on a play asked for from inside the stream's own report is
  // not served: a host that plays again from every report would otherwise
  // keep the worker, and the halt, going for ever.
  tickets.BeginHalt();
  events[quitEvent].Set();
  events[stopEvent].Set();
  // The worker cannot wait for itself; it ends once its report returns, and
  // the next launch or destruction collects it.
  if (OnWorkerThread()) {
    return;
  }
  ReapWorker();
}

// Host thread; quitEvent is signalled. Waits without limit: the worker first
// finishes the play or report it is in.
void CAsioOutput::ReapWorker() {
  events[exitedEvent].Wait(platform::kInfinite);
  workerThread.Wait(platform::kInfinite);
  workerThread.Release();
}
