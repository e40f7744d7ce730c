#include <windows.h>

#include "platform/platform.h"

namespace platform {

static_assert(kInfinite == INFINITE, "kInfinite is passed to the kernel unchanged");

// Threads: any. Manual reset, initially not signalled, no name.
Event::Event() : handle_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

// Threads: the owner, once no thread waits on the event any more.
Event::~Event() {
  if (handle_ != nullptr) {
    CloseHandle(handle_);
  }
}

bool Event::Valid() const { return handle_ != nullptr; }

// Threads: any, the ASIO thread included.
void Event::Set() {
  if (handle_ != nullptr) {
    SetEvent(handle_);
  }
}

// Threads: any.
void Event::Reset() {
  if (handle_ != nullptr) {
    ResetEvent(handle_);
  }
}

// Threads: any; not on the ASIO thread unless timeoutMs is 0.
bool Event::Wait(uint32_t timeoutMs) {
  return handle_ != nullptr && WaitForSingleObject(handle_, timeoutMs) == WAIT_OBJECT_0;
}

// Threads: any.
bool Event::IsSet() const {
  return handle_ != nullptr && WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0;
}

} // namespace platform
