// The capture worker: the ring's only consumer and the only thread that calls
// the host's dataCallback. It holds no module state.
#include "capture/capture_core.h"
#include "capture/capture_stream.h"
#include "module/worker_mark.h"

namespace {
constexpr uint32_t kPollMs = 10;
using Mark = module::WorkerMark<CAsioInput>;
} // namespace

// Any thread.
bool CAsioInput::OnWorkerThread() const { return Mark::Serves(this); }

// The worker, from inside its own callback: the core outlives the stream, and
// the worker reads it alone from here on.
void CAsioInput::DestroyWhenWorkerEnds() { Mark::DestroyWhenWorkerEnds(this); }

// The worker thread: drains about every 10 ms, and once more after the stop
// request has been seen. Holds no module state; calls the host only through
// Drain.
unsigned CAsioInput::WorkerProc(void* argument) {
  capture::CaptureCore& worker = *static_cast<capture::CaptureCore*>(argument);
  Mark::Begin(worker.stream);
  worker.startedEvent.Set();
  for (;;) {
    const bool stopping = worker.stopEvent.Wait(kPollMs);
    if (!Drain(worker) || stopping) {
      break;
    }
  }
  worker.finishedEvent.Set();
  // Closed from inside its own callback, the stream is destroyed here. Its
  // destructor lets go of this thread and of the stream's reference.
  Mark::End();
  worker.ReleaseWorker();
  return 0;
}

// Worker thread. Empties the ring, and whatever arrives meanwhile, in blocks
// of at most 2,048 bytes, all from the start of the work buffer. False when
// the stream has given up on this worker.
bool CAsioInput::Drain(capture::CaptureCore& worker) {
  int32_t n = worker.ring.Read(worker.workBuffer, capture::CaptureCore::kDeliveryBytes);
  while (n > 0) {
    if (!worker.EnterHost()) {
      return false;
    }
    worker.callback(worker.userData, worker.workBuffer, n);
    if (!worker.LeaveHost()) {
      return false;
    }
    n = worker.ring.Read(worker.workBuffer, capture::CaptureCore::kDeliveryBytes);
  }
  return true;
}
