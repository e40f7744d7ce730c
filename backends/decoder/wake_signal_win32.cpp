// The wake signal over a Win32 semaphore.
#include <windows.h>

#include <climits>

#include "wake_signal.h"

namespace decoder_library {

// Posts are counted, so one made before the thread waits is not lost: two early posts let the next
// two waits return at once. Wait does not tell a post from a timeout.
WakeSignal::WakeSignal() : semaphore_(CreateSemaphoreA(nullptr, 0, LONG_MAX, nullptr)) {}

WakeSignal::~WakeSignal() {
  if (semaphore_ != nullptr) CloseHandle(semaphore_);
}

void WakeSignal::Post() {
  if (semaphore_ != nullptr) ReleaseSemaphore(semaphore_, 1, nullptr);
}

void WakeSignal::Wait(uint32_t milliseconds) {
  if (semaphore_ == nullptr) {
    Sleep(milliseconds);
    return;
  }
  WaitForSingleObject(semaphore_, milliseconds);
}

} // namespace decoder_library
