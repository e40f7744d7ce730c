#include <windows.h>

#include <new>

#include "platform/platform.h"

namespace platform {
namespace {

CRITICAL_SECTION& Native(unsigned char* storage) {
  return *std::launder(reinterpret_cast<CRITICAL_SECTION*>(storage));
}

} // namespace

// Threads: any, once.
CriticalSection::CriticalSection() {
  static_assert(sizeof(CRITICAL_SECTION) <= sizeof(storage_),
                "the critical section must fit the storage");
  // The storage is the object's only member, so it has the object's alignment.
  static_assert(alignof(CRITICAL_SECTION) <= alignof(CriticalSection),
                "the storage must be aligned for the critical section");
  InitializeCriticalSection(new (storage_) CRITICAL_SECTION);
}

// Threads: the owner, with the section not held.
CriticalSection::~CriticalSection() { DeleteCriticalSection(&Native(storage_)); }

// Threads: any; the holder may enter again and must leave as often.
void CriticalSection::Enter() { EnterCriticalSection(&Native(storage_)); }

// Threads: any; true also for the thread that holds it already.
bool CriticalSection::TryEnter() { return TryEnterCriticalSection(&Native(storage_)) != FALSE; }

// Threads: the holder.
void CriticalSection::Leave() { LeaveCriticalSection(&Native(storage_)); }

} // namespace platform
