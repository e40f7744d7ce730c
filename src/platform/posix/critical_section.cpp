#include <pthread.h>

#include <new>

#include "platform/platform.h"

namespace platform {
namespace {

pthread_mutex_t& Native(unsigned char* storage) {
  return *std::launder(reinterpret_cast<pthread_mutex_t*>(storage));
}

} // namespace

// Threads: any, once.
CriticalSection::CriticalSection() {
  static_assert(sizeof(pthread_mutex_t) <= sizeof(storage_), "the mutex must fit the storage");
  // The storage is the object's only member, so it has the object's alignment.
  static_assert(alignof(pthread_mutex_t) <= alignof(CriticalSection),
                "the storage must be aligned for the mutex");
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(new (storage_) pthread_mutex_t, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

// Threads: the owner, with the section not held.
CriticalSection::~CriticalSection() { pthread_mutex_destroy(&Native(storage_)); }

// Threads: any; the holder may enter again and must leave as often.
void CriticalSection::Enter() { pthread_mutex_lock(&Native(storage_)); }

// Threads: any; true also for the thread that holds it already.
bool CriticalSection::TryEnter() { return pthread_mutex_trylock(&Native(storage_)) == 0; }

// Threads: the holder.
void CriticalSection::Leave() { pthread_mutex_unlock(&Native(storage_)); }

} // namespace platform
