#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "platform/platform.h"
#include "platform/posix/deadline.h"

namespace platform {
namespace {

constexpr int kNoNiceWanted = 100; // outside the range of nice values

// Shared by the Thread object and the thread it started, and freed by
// whichever lets go of it last: a released or destroyed Thread may leave a
// thread running, and what that thread touches once its procedure has
// returned lives here.
struct ThreadState {
  Thread::Proc proc = nullptr;
  void* argument = nullptr;
  pthread_t thread{};
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER; // guards everything below
  pthread_cond_t endedChanged;
  bool ended = false;
  pid_t kernelId = 0; // while the thread runs its procedure
  int niceWanted = kNoNiceWanted;
  std::atomic<int> holders{2}; // the Thread object and the running thread
};

ThreadState* State(void* handle) { return static_cast<ThreadState*>(handle); }

// The state of the Thread that started the calling thread, for IsCurrent.
thread_local const ThreadState* runningThread = nullptr;

void LetGo(ThreadState* state) {
  if (state->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    pthread_cond_destroy(&state->endedChanged);
    pthread_mutex_destroy(&state->mutex);
    delete state;
  }
}

// Linux keeps a nice value per thread, so one thread can be raised alone.
// Lowering it needs a privilege or a generous RLIMIT_NICE; without either
// the call fails and the thread keeps its priority, which is all right.
void ApplyNice(pid_t kernelId, int nice) {
  setpriority(PRIO_PROCESS, static_cast<id_t>(kernelId), nice);
}

void* Run(void* argument) {
  ThreadState* state = static_cast<ThreadState*>(argument);
  runningThread = state;
  pthread_mutex_lock(&state->mutex);
  state->kernelId = gettid();
  if (state->niceWanted != kNoNiceWanted) {
    ApplyNice(state->kernelId, state->niceWanted);
  }
  pthread_mutex_unlock(&state->mutex);

  state->proc(state->argument);

  pthread_mutex_lock(&state->mutex);
  state->ended = true;
  state->kernelId = 0;
  pthread_cond_broadcast(&state->endedChanged);
  pthread_mutex_unlock(&state->mutex);
  runningThread = nullptr;
  LetGo(state);
  return nullptr;
}

} // namespace

Thread::Thread() : handle_(nullptr) {}

// Threads: the owner. Never waits.
Thread::~Thread() { Release(); }

// Threads: the owner. Allocates the shared state; false when a thread
// exists already or none could be made.
bool Thread::Start(Proc proc, void* argument) {
  if (handle_ != nullptr || proc == nullptr) {
    return false;
  }
  ThreadState* state = new (std::nothrow) ThreadState;
  if (state == nullptr) {
    return false;
  }
  InitMonotonicCondition(state->endedChanged);
  state->proc = proc;
  state->argument = argument;
  // Published before the thread exists, so that the thread itself may ask
  // IsCurrent at once.
  handle_ = state;
  if (pthread_create(&state->thread, nullptr, Run, state) != 0) {
    handle_ = nullptr;
    state->holders.store(1, std::memory_order_relaxed);
    LetGo(state);
    return false;
  }
  return true;
}

// Threads: any, while the owner does not start or release it.
bool Thread::Exists() const { return handle_ != nullptr; }

// Threads: the owner. True at once without a thread; false at once on the
// thread itself, which cannot end while it waits.
bool Thread::Wait(uint32_t timeoutMs) {
  ThreadState* state = State(handle_);
  if (state == nullptr) {
    return true;
  }
  if (IsCurrent()) {
    return false;
  }
  const Deadline deadline(timeoutMs);
  pthread_mutex_lock(&state->mutex);
  while (!state->ended && deadline.Sleep(state->endedChanged, state->mutex)) {
  }
  const bool ended = state->ended;
  pthread_mutex_unlock(&state->mutex);
  return ended;
}

// Threads: the owner. One step above the nice value the thread started
// with; nothing happens where that is not permitted.
void Thread::RaisePriority() {
  ThreadState* state = State(handle_);
  if (state == nullptr) {
    return;
  }
  pthread_mutex_lock(&state->mutex);
  if (state->niceWanted == kNoNiceWanted) {
    // The thread began with its creator's nice value; the owner is the creator.
    state->niceWanted = getpriority(PRIO_PROCESS, 0) - 1;
  }
  // Under the lock the thread has not passed its end, so its id is its own.
  if (state->kernelId != 0) {
    ApplyNice(state->kernelId, state->niceWanted);
  }
  pthread_mutex_unlock(&state->mutex);
}

// Threads: the owner. A POSIX thread cannot be ended safely from outside.
bool Thread::Terminate(unsigned exitCode) { return false; }

// Threads: the owner. Never waits on a running thread.
void Thread::Release() {
  ThreadState* state = State(handle_);
  if (state == nullptr) {
    return;
  }
  handle_ = nullptr;
  pthread_mutex_lock(&state->mutex);
  const bool ended = state->ended;
  pthread_mutex_unlock(&state->mutex);
  if (ended) {
    // Only the last few steps of Run remain: the join is short.
    pthread_join(state->thread, nullptr);
  } else {
    pthread_detach(state->thread);
  }
  LetGo(state);
}

// Threads: any, while the owner does not start or release it.
bool Thread::IsCurrent() const { return handle_ != nullptr && runningThread == handle_; }

} // namespace platform
