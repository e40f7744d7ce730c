#include <process.h>
#include <windows.h>

#include <new>

#include "platform/platform.h"

namespace platform {
namespace {

// TerminateThread only starts the end of the thread; this bounds the wait
// for it to be gone before Terminate reports success.
constexpr DWORD kTerminateSettleMs = 5000;

struct NativeThread {
  HANDLE handle;
  unsigned id;
};

// What the new thread needs to call the procedure; it frees it before the
// call, so nothing of it outlives a released Thread.
struct StartRecord {
  Thread::Proc proc;
  void* argument;
};

NativeThread* Native(void* handle) { return static_cast<NativeThread*>(handle); }

// The runtime's thread start calls __stdcall; Proc is the C convention.
unsigned __stdcall Run(void* argument) {
  const StartRecord record = *static_cast<StartRecord*>(argument);
  delete static_cast<StartRecord*>(argument);
  return record.proc(record.argument);
}

} // namespace

Thread::Thread() : handle_(nullptr) {}

// Threads: the owner. Never waits.
Thread::~Thread() { Release(); }

// Threads: the owner. False when a thread exists already or none could be
// made. The thread is made suspended and resumed at once, so that its id is
// stored before it runs and it may ask IsCurrent straight away.
bool Thread::Start(Proc proc, void* argument) {
  if (handle_ != nullptr || proc == nullptr) {
    return false;
  }
  NativeThread* native = new (std::nothrow) NativeThread{nullptr, 0};
  StartRecord* record = new (std::nothrow) StartRecord{proc, argument};
  if (native == nullptr || record == nullptr) {
    delete native;
    delete record;
    return false;
  }
  native->handle = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, Run, record, CREATE_SUSPENDED, &native->id));
  if (native->handle == nullptr) {
    delete native;
    delete record;
    return false;
  }
  handle_ = native;
  if (ResumeThread(native->handle) == static_cast<DWORD>(-1)) {
    // It never ran, so it holds nothing: ending it is safe.
    TerminateThread(native->handle, 0);
    WaitForSingleObject(native->handle, kTerminateSettleMs);
    CloseHandle(native->handle);
    delete native;
    delete record;
    handle_ = nullptr;
    return false;
  }
  return true;
}

// Threads: any, while the owner does not start or release it.
bool Thread::Exists() const { return handle_ != nullptr; }

// Threads: the owner. True at once without a thread; false at once on the
// thread itself, which cannot end while it waits.
bool Thread::Wait(uint32_t timeoutMs) {
  NativeThread* native = Native(handle_);
  if (native == nullptr) {
    return true;
  }
  if (IsCurrent()) {
    return false;
  }
  return WaitForSingleObject(native->handle, timeoutMs) == WAIT_OBJECT_0;
}

// Threads: the owner.
void Thread::RaisePriority() {
  if (NativeThread* native = Native(handle_)) {
    SetThreadPriority(native->handle, THREAD_PRIORITY_ABOVE_NORMAL);
  }
}

// Threads: the owner. True once the thread is gone. A thread never ends
// itself this way: the host's call it is serving would never return.
bool Thread::Terminate(unsigned exitCode) {
  NativeThread* native = Native(handle_);
  if (native == nullptr || IsCurrent()) {
    return false;
  }
  if (WaitForSingleObject(native->handle, 0) == WAIT_OBJECT_0) {
    return true;
  }
  if (!TerminateThread(native->handle, exitCode)) {
    return false;
  }
  return WaitForSingleObject(native->handle, kTerminateSettleMs) == WAIT_OBJECT_0;
}

// Threads: the owner. Never waits: a running thread goes on by itself.
void Thread::Release() {
  NativeThread* native = Native(handle_);
  if (native == nullptr) {
    return;
  }
  handle_ = nullptr;
  CloseHandle(native->handle);
  delete native;
}

// Threads: any, while the owner does not start or release it.
bool Thread::IsCurrent() const {
  const NativeThread* native = Native(handle_);
  return native != nullptr && native->id == GetCurrentThreadId();
}

} // namespace platform
