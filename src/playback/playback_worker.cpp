// The playback worker: sleeps until asked, reloads the file, carries out each
// play (rewind, unpause, wait for its end, pause) and reports it to the host.
// It never polls: the idle wait has no time limit, a play lasts at most ten
// minutes.
#include "playback/playback_stream.h"

#include "module/worker_mark.h"

#include <cstring>
#include <iterator>

namespace {

constexpr uint32_t kPlayLimitMs = 600000;

using Mark = module::WorkerMark<CAsioOutput>;

// A report this thread is making, innermost first: whose it is, how many
// deferred reports have followed the first, and whether a play asked for from
// inside the current one waits to be reported once it returns. `closed` once
// the stream's block was closed on this thread.
struct ReportFrame {
  const CAsioOutput* stream;
  uint32_t made;
  bool pending;
  bool closed;
  ReportFrame* outer;
};
thread_local ReportFrame* reportFrame = nullptr;

} // namespace

// Any thread.
bool CAsioOutput::OnWorkerThread() const { return Mark::Serves(this); }

// The worker, from inside its own report.
void CAsioOutput::DestroyWhenWorkerEnds() { Mark::DestroyWhenWorkerEnds(this); }

bool CAsioOutput::InOwnReport() const {
  return reportFrame != nullptr && reportFrame->stream == this && !reportFrame->closed;
}

// Caller is inside one of the stream's own reports. Asks made before the
// report returns share one play; inside the last report the bound allows,
// none is accepted.
bool CAsioOutput::DeferReport() const {
  if (reportFrame->made == IOM_DEFERRED_REPORT_LIMIT) {
    return false;
  }
  reportFrame->pending = true;
  return true;
}

bool CAsioOutput::DeferredPlayPending() const { return InOwnReport() && reportFrame->pending; }

void CAsioOutput::EndReports() const {
  for (ReportFrame* frame = reportFrame; frame != nullptr; frame = frame->outer) {
    if (frame->stream == this) {
      frame->closed = true;
    }
  }
}

// A play deferred from inside the report is reported once it returns, never
// inside it, so a host that plays again from every report neither recurses
// nor, past the bound, keeps a halt going. Only the frame on this thread's
// stack is read after a report: it may have closed the block and destroyed
// the stream.
void CAsioOutput::Report() {
  IOM_EVENT_CALLBACK report;
  uint32_t user;
  {
    platform::ScopedLock hold(requestLock);
    report = callback;
    user = userData;
  }
  ReportFrame frame{this, 0, false, false, reportFrame};
  reportFrame = &frame;
  for (;;) {
    report(user, IOM_EVENT_PLAY_DONE);
    if (frame.closed || !frame.pending) {
      break;
    }
    frame.pending = false;
    ++frame.made;
  }
  reportFrame = frame.outer;
}

// Worker thread: the procedure LaunchWorker starts.
unsigned CAsioOutput::WorkerProc(void* argument) {
  auto* stream = static_cast<CAsioOutput*>(argument);
  Mark::Begin(stream);
  stream->RunWorker();
  // Closed from inside its own report, the stream is destroyed here: nobody
  // else will.
  Mark::End();
  return 0;
}

// Worker thread. A play comes before a reload, a reload before the end: the
// wait answers the lowest signalled position of its own array.
void CAsioOutput::RunWorker() {
  enum IdlePosition { kIdlePlay, kIdleLoad, kIdleQuit, kIdleCount };
  platform::Event* const idleWait[kIdleCount] = {&events[playEvent], &events[loadEvent],
                                                 &events[quitEvent]};
  events[startedEvent].Set();
  for (;;) {
    const int which = platform::WaitAny(idleWait, kIdleCount, platform::kInfinite);
    if (which == kIdlePlay) {
      CarryOutPlay();
    } else if (which == kIdleLoad) {
      Reload();
    } else if (which == kIdleQuit) {
      // A play asked for since the wait returned is served before the end.
      if (tickets.Retire(playback::PlayTickets::Retirement::kOncePlaysServed)) {
        break;
      }
    } else {
      // A failed wait would fail again at once: ending is the only course
      // that does not spin.
      tickets.Retire(playback::PlayTickets::Retirement::kForced);
      break;
    }
  }
  // The stream may be destroyed by another thread from here on: nothing of
  // it is read after this.
  events[exitedEvent].Set();
}

// Worker thread. Gives exactly one report, also when there is nothing to play.
void CAsioOutput::CarryOutPlay() {
  const uint64_t served = tickets.Begin([this] {
    events[playEvent].Reset();
    events[stopEvent].Reset();
    events[endEvent].Reset();
  });

  bool haveStream;
  {
    platform::ScopedLock hold(lock);
    haveStream = decoderStream != 0;
    Rewind();
    playing = haveStream ? 1 : 0;
  }

  if (haveStream) {
    if (InLaunchSession()) {
      asio::ChannelUnpause(asio::Direction::kOutput, binding.Channel());
    }
    // Any one of them ends the play: quit, stop, end of data, reload.
    platform::Event* const playWait[] = {&events[quitEvent], &events[stopEvent], &events[endEvent],
                                         &events[loadEvent]};
    platform::WaitAny(playWait, static_cast<int>(std::size(playWait)), kPlayLimitMs);
    platform::ScopedLock hold(lock);
    if (InLaunchSession()) {
      asio::ChannelPause(asio::Direction::kOutput, binding.Channel());
    }
    playing = 0;
  }
  FinishPlay(served);
}

// Worker thread, outside every lock.
void CAsioOutput::FinishPlay(uint64_t served) {
  if (!tickets.Finish(served)) {
    return;
  }
  Report();
}

// Worker thread. A reload that fails leaves no decoder stream; each later play
// is then reported at once.
void CAsioOutput::Reload() {
  events[loadEvent].Reset();
  SnapshotPath();
  platform::ScopedLock hold(lock);
  LoadSource(SourceLoad::kFreeAndOpen);
}

// Worker thread, holding `lock`. A rate the decoder cannot tell (0) would stop
// the channel asking for data; the channel then keeps the rate it has.
void CAsioOutput::Rewind() {
  if (decoderStream == 0) {
    return;
  }
  decoder::Rewind(decoderStream);
  const uint32_t rate = decoder::SampleRate(decoderStream);
  if (rate != 0 && InLaunchSession()) {
    asio::ChannelSetRate(asio::Direction::kOutput, binding.Channel(), static_cast<double>(rate));
  }
}

// Worker thread. The device the channel was enabled on is still open: a
// rescan during the run frees it, and until a StartAll enables the channel
// again the worker must not pause or unpause a channel of another device.
bool CAsioOutput::InLaunchSession() const { return asio::Session() == launchSession.load(); }

// The worker, or a host thread while no worker exists.
void CAsioOutput::SnapshotPath() {
  platform::ScopedLock hold(requestLock);
  std::memcpy(openPath, sourcePath, kPathBytes);
}

// Caller holds `lock` (the feed reads decoderStream), or no worker exists.
int32_t CAsioOutput::LoadSource(SourceLoad load) {
  if (decoderStream != 0) {
    decoder::CloseStream(decoderStream);
    decoderStream = 0;
  }
  if (load == SourceLoad::kFreeOnly) {
    return 1;
  }
  decoderStream = decoder::OpenFile(openPath);
  return decoderStream != 0 ? 1 : 0;
}
