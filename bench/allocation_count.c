/* malloc, calloc, realloc and the aligned forms, forwarded to glibc's own
 * entry points, each counted on the calling thread. The count must itself
 * never allocate: every thread takes a slot of a fixed table at its first
 * allocation and keeps it in thread-local storage of the program, which the
 * loader sets up before the thread runs. */
#define _GNU_SOURCE
#include "allocation_count.h"

#include <errno.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <unistd.h>

#define HEAP_API __attribute__((visibility("default")))
#define SLOTS 16384

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

struct slot {
  _Atomic pid_t tid;
  _Atomic uint64_t count;
};

static struct slot slots[SLOTS];
static struct slot overflow;
static _Atomic int slotsUsed;
static __thread struct slot* mine;

static void count_one(void) {
  if (mine == NULL) {
    const int index = atomic_fetch_add_explicit(&slotsUsed, 1, memory_order_relaxed);
    mine = index < SLOTS ? &slots[index] : &overflow;
    atomic_store_explicit(&mine->tid, (pid_t)syscall(SYS_gettid), memory_order_release);
  }
  atomic_fetch_add_explicit(&mine->count, 1, memory_order_relaxed);
}

uint64_t allocation_count(pid_t tid) {
  int used = atomic_load_explicit(&slotsUsed, memory_order_acquire);
  if (used > SLOTS) used = SLOTS;
  for (int i = used - 1; i >= 0; --i) {
    if (atomic_load_explicit(&slots[i].tid, memory_order_acquire) == tid) {
      return atomic_load_explicit(&slots[i].count, memory_order_relaxed);
    }
  }
  return 0;
}

HEAP_API void* malloc(size_t size) {
  count_one();
  return __libc_malloc(size);
}

HEAP_API void* calloc(size_t count, size_t size) {
  count_one();
  return __libc_calloc(count, size);
}

HEAP_API void* realloc(void* block, size_t size) {
  count_one();
  return __libc_realloc(block, size);
}

HEAP_API void* memalign(size_t alignment, size_t size) {
  count_one();
  return __libc_memalign(alignment, size);
}

HEAP_API void* aligned_alloc(size_t alignment, size_t size) {
  count_one();
  return __libc_memalign(alignment, size);
}

HEAP_API int posix_memalign(void** block, size_t alignment, size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  count_one();
  void* memory = __libc_memalign(alignment, size);
  if (memory == NULL) return ENOMEM;
  *block = memory;
  return 0;
}

HEAP_API void free(void* block) { __libc_free(block); }
