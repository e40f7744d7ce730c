/*
 * Makes and frees the state a capture stream shares with its worker. Atomics alone settle who
 * frees it and whether the host may still be called. A count starting at 1 decides the first; a
 * phase, moved to kInHost and back around each callback, decides the second.
 */
#include "capture/capture_core.h"

#include <new>

#include "module/stream_entry.h"

namespace capture {

CaptureCore* CaptureCore::Create() {
  auto* core = new (std::nothrow) CaptureCore;
  if (core == nullptr) {
    return nullptr;
  }
  // The constructor drops the result of ring.Create; a failed allocation shows up here as capacity
  // 0.
  const bool ready = core->workBuffer != nullptr && core->ring.Capacity() == kRingBytes &&
                     core->startedEvent.Valid() && core->finishedEvent.Valid() &&
                     core->stopEvent.Valid();
  if (!ready) {
    delete core;
    return nullptr;
  }
  return core;
}

CaptureCore::CaptureCore()
    : callback(static_cast<IOM_DATA_CALLBACK>(&module::NoOpCallback)),
      workBuffer(new (std::nothrow) uint8_t[kRingBytes]) {
  ring.Create(kRingBytes);
}

CaptureCore::~CaptureCore() { delete[] workBuffer; }

void CaptureCore::AdoptWorker() {
  references_.fetch_add(1, std::memory_order_relaxed);
  workerHeld_.store(true, std::memory_order_relaxed);
}

void CaptureCore::ReleaseWorker() {
  // Whoever takes the flag drops the reference; the other finds it gone.
  if (workerHeld_.exchange(false, std::memory_order_acq_rel)) {
    // May delete this core, so no member is touched afterwards.
    Release();
  }
}

void CaptureCore::Release() {
  // The last holder must see every write the others made before letting go.
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
  }
}

bool CaptureCore::EnterHost() {
  int32_t expected = kOwnCode;
  return phase_.compare_exchange_strong(expected, kInHost, std::memory_order_acq_rel);
}

bool CaptureCore::LeaveHost() {
  int32_t expected = kInHost;
  return phase_.compare_exchange_strong(expected, kOwnCode, std::memory_order_acq_rel);
}

// Overwrites either phase. Both exchanges expect another value, so nothing leaves kAbandoned
// again.
void CaptureCore::Abandon() { phase_.store(kAbandoned, std::memory_order_release); }

} // namespace capture
