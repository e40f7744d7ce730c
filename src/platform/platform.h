// Kernel services the module needs: manual-reset events and waits on them,
// threads, critical sections, and a count to wait on built from them. Win32 builds use the kernel
// objects themselves; POSIX builds give the same behaviour with pthreads.
//
// Every object here is created once and never copied. Memory is taken only
// when an object is made and by Thread::Start, which makes a thread: its
// stack, and the record the new thread starts from or shares with its
// Thread. The destructors, Thread::Release and the thread's own end give it
// back. No other call allocates or frees, so Event::Set, Reset and IsSet, a
// wait of 0 ms, TryEnter and Leave are fit for the ASIO thread. On POSIX the
// first four take no lock (atomics, and a futex wake-up while some thread
// sleeps on the event); Win32's kernel events are what they are.
#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include <cstdint>

namespace platform {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// A manual-reset event: stays signalled from Set until Reset.
// Threads: any thread may Set, Reset or wait, concurrently.
class Event {
public:
  Event();
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  bool Valid() const; // false when the kernel could not create it
  void Set();
  void Reset();
  bool Wait(uint32_t timeoutMs); // true when signalled within the time
  bool IsSet() const;            // a wait of 0 ms

private:
  friend int WaitAny(Event* const* events, int count, uint32_t timeoutMs);
  void* handle_;
};

constexpr int kWaitTimedOut = -1;
constexpr int kWaitFailed = -2; // an invalid event, or count outside 1..8

// Waits until any of `count` events (1 to 8) is signalled and returns the
// lowest signalled position; kWaitTimedOut when the time ran out first.
int WaitAny(Event* const* events, int count, uint32_t timeoutMs);

// Sleeps the calling thread; for pacing loops, never for synchronisation.
void SleepMs(uint32_t ms);

// One thread, started once. The destructor releases the handle without
// waiting: a thread still running goes on by itself.
class Thread {
public:
  using Proc = unsigned (*)(void* argument);

  Thread();
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool Start(Proc proc, void* argument); // false when no thread was created
  bool Exists() const;                   // started and not yet released
  bool Wait(uint32_t timeoutMs);         // true when the thread has ended
  void RaisePriority();                  // above normal, where the OS allows
  // Ends the thread from outside. Win32 only: elsewhere there is no safe way,
  // it returns false and the thread runs on.
  bool Terminate(unsigned exitCode);
  // Lets go of the thread: an ended thread is reaped, a running one detached.
  void Release();
  bool IsCurrent() const; // the calling thread is this thread

private:
  void* handle_;
};

// A recursive mutual-exclusion lock, as Win32 critical sections are.
class CriticalSection {
public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter();
  bool TryEnter(); // never waits
  void Leave();

private:
  alignas(8) unsigned char storage_[64];
};

class ScopedLock {
public:
  explicit ScopedLock(CriticalSection& section) : section_(section) { section_.Enter(); }
  ~ScopedLock() { section_.Leave(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

private:
  CriticalSection& section_;
};

// A count that one side advances and others wait to reach: steps over, plays
// finished. It never goes down.
// Threads: any thread may advance, read or wait, concurrently. Its lock is
// held only for a few stores and is taken last: Advance may be called under
// another lock.
class Progress {
public:
  Progress() = default;
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  bool Valid() const { return advanced_.Valid(); } // its event was made
  // Raises the count to `count` and wakes the waiters; a lower count is
  // ignored.
  void Advance(uint64_t count);
  uint64_t Count();
  // Until the count has reached `count`; holds no lock while it sleeps.
  // Without its event (no memory when it was made) it is paced instead.
  void Await(uint64_t count);

private:
  CriticalSection lock_;
  uint64_t reached_ = 0;
  Event advanced_; // set by each Advance
};

} // namespace platform

#endif
