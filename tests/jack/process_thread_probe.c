/* Preloaded into a JACK program (LD_PRELOAD): wraps jack_set_process_callback
 * so that the process callback runs inside a frame of the probe's own, and
 * counts, inside that frame and after a warm-up of periods, every call that
 * can block or allocate: mutex locks, allocation and free, file I/O and
 * writes to a terminal, sleeps and waits. Each count keeps the addresses it
 * was called from and the call chain of its first call, so that the report
 * names the libraries that made it.
 *
 * JACK_PROBE_OUT names the report file, written at exit:
 *   periods <n>
 *   <kind> <function> <count> <libraries of the call chain, innermost first>
 * JACK_PROBE_WARMUP is the periods not counted (default 200).
 *
 * Inside the callback the probe itself only touches atomics and a static
 * table: it never allocates, locks or writes there. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <jack/jack.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define PROBE_API __attribute__((visibility("default")))
#define CALLERS 64
#define CALLBACKS 16
#define FRAMES 12

enum call {
  kMutexLock,
  kMalloc,
  kCalloc,
  kRealloc,
  kMemalign,
  kFree,
  kOpen,
  kRead,
  kWrite,
  kStdio,
  kSleep,
  kCondWait,
  kSemWait,
  kCalls
};

static const char* const kNames[kCalls][2] = {
    {"lock", "pthread_mutex_lock"}, {"allocation", "malloc"}, {"allocation", "calloc"},
    {"allocation", "realloc"},      {"allocation", "memalign"}, {"allocation", "free"},
    {"file", "open"},               {"file", "read"},          {"file", "write"},
    {"file", "stdio"},              {"sleep", "sleep"},        {"wait", "pthread_cond_wait"},
    {"wait", "sem_wait"}};

struct caller {
  _Atomic(void*) address;
  _Atomic uint64_t count;
  _Atomic int framesTaken; /* the first call of this caller takes the chain */
  void* frames[FRAMES];
  int depth;
};

struct tally {
  struct caller callers[CALLERS];
};

static struct tally tallies[kCalls];
static _Atomic uint64_t periods;
static uint64_t warmup = 200;
static __thread int inside; /* the thread is in a process callback */

struct callback {
  JackProcessCallback process;
  void* arg;
};
static struct callback callbacks[CALLBACKS];
static _Atomic int callbacksUsed;

static void count(enum call call, void* address) {
  if (!inside || atomic_load_explicit(&periods, memory_order_relaxed) <= warmup) return;
  struct tally* tally = &tallies[call];
  /* The last slot takes every caller past the table. */
  for (int i = 0; i < CALLERS; ++i) {
    struct caller* caller = &tally->callers[i];
    void* seen = atomic_load(&caller->address);
    if (seen == NULL) {
      void* empty = NULL;
      seen = atomic_compare_exchange_strong(&caller->address, &empty, address) ? address : empty;
    }
    if (seen != address && i + 1 < CALLERS) continue;
    atomic_fetch_add_explicit(&caller->count, 1, memory_order_relaxed);
    if (atomic_exchange(&caller->framesTaken, 1) == 0) {
      inside = 0; /* the unwinder's own calls are not the program's */
      caller->depth = backtrace(caller->frames, FRAMES);
      inside = 1;
    }
    return;
  }
}

#define COUNT(call) count(call, __builtin_return_address(0))

static int Process(jack_nframes_t frames, void* arg) {
  const struct callback* callback = arg;
  atomic_fetch_add_explicit(&periods, 1, memory_order_relaxed);
  inside = 1;
  const int result = callback->process(frames, callback->arg);
  inside = 0;
  return result;
}

PROBE_API int jack_set_process_callback(jack_client_t* client, JackProcessCallback process,
                                        void* arg) {
  static int (*real)(jack_client_t*, JackProcessCallback, void*);
  /* libjack comes with a library loaded later, out of RTLD_NEXT's reach. */
  if (real == NULL) {
    void* jack = dlopen("libjack.so.0", RTLD_LAZY | RTLD_NOLOAD);
    real = jack != NULL ? dlsym(jack, "jack_set_process_callback") : NULL;
  }
  if (real == NULL) return -1;
  const int slot = atomic_fetch_add(&callbacksUsed, 1);
  if (slot >= CALLBACKS) return real(client, process, arg);
  callbacks[slot].process = process;
  callbacks[slot].arg = arg;
  return real(client, &Process, &callbacks[slot]);
}

/* The allocator: glibc's own entry points, which need no lookup. */
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

PROBE_API void* malloc(size_t size) {
  COUNT(kMalloc);
  return __libc_malloc(size);
}
PROBE_API void* calloc(size_t n, size_t size) {
  COUNT(kCalloc);
  return __libc_calloc(n, size);
}
PROBE_API void* realloc(void* block, size_t size) {
  COUNT(kRealloc);
  return __libc_realloc(block, size);
}
PROBE_API void* memalign(size_t alignment, size_t size) {
  COUNT(kMemalign);
  return __libc_memalign(alignment, size);
}
PROBE_API void* aligned_alloc(size_t alignment, size_t size) {
  COUNT(kMemalign);
  return __libc_memalign(alignment, size);
}
PROBE_API int posix_memalign(void** block, size_t alignment, size_t size) {
  COUNT(kMemalign);
  *block = __libc_memalign(alignment, size);
  return *block != NULL ? 0 : 12; /* ENOMEM */
}
PROBE_API void free(void* block) {
  if (block != NULL) COUNT(kFree);
  __libc_free(block);
}

/* Everything else forwards to the next definition, looked up before main. */
static int (*realMutexLock)(pthread_mutex_t*);
static int (*realOpen)(const char*, int, ...);
static int (*realOpen64)(const char*, int, ...);
static int (*realOpenat)(int, const char*, int, ...);
static FILE* (*realFopen)(const char*, const char*);
static ssize_t (*realRead)(int, void*, size_t);
static ssize_t (*realWrite)(int, const void*, size_t);
static size_t (*realFwrite)(const void*, size_t, size_t, FILE*);
static int (*realVfprintf)(FILE*, const char*, va_list);
static int (*realFputs)(const char*, FILE*);
static int (*realFflush)(FILE*);
static int (*realNanosleep)(const struct timespec*, struct timespec*);
static int (*realClockNanosleep)(clockid_t, int, const struct timespec*, struct timespec*);
static int (*realUsleep)(useconds_t);
static int (*realCondWait)(pthread_cond_t*, pthread_mutex_t*);
static int (*realCondTimedwait)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
static int (*realCondClockwait)(pthread_cond_t*, pthread_mutex_t*, clockid_t,
                                const struct timespec*);
static int (*realSemWait)(sem_t*);
static int (*realSemTimedwait)(sem_t*, const struct timespec*);
static int (*realSemClockwait)(sem_t*, clockid_t, const struct timespec*);

/* Looked up at the first call: another library's constructor may call before ours. */
#define NEXT(real, name) (real != NULL ? real : (*(void**)&real = dlsym(RTLD_NEXT, name), real))

__attribute__((constructor)) static void Resolve(void) {
  /* The first backtrace loads the unwinder: here, not inside a period. */
  void* frames[2];
  backtrace(frames, 2);
  const char* text = getenv("JACK_PROBE_WARMUP");
  if (text != NULL) warmup = strtoull(text, NULL, 10);
}

PROBE_API int pthread_mutex_lock(pthread_mutex_t* mutex) {
  COUNT(kMutexLock);
  return NEXT(realMutexLock, "pthread_mutex_lock")(mutex);
}

PROBE_API int open(const char* path, int flags, ...) {
  COUNT(kOpen);
  va_list args;
  va_start(args, flags);
  const int mode = va_arg(args, int);
  va_end(args);
  return NEXT(realOpen, "open")(path, flags, mode);
}
PROBE_API int open64(const char* path, int flags, ...) {
  COUNT(kOpen);
  va_list args;
  va_start(args, flags);
  const int mode = va_arg(args, int);
  va_end(args);
  return NEXT(realOpen64, "open64")(path, flags, mode);
}
PROBE_API int openat(int dir, const char* path, int flags, ...) {
  COUNT(kOpen);
  va_list args;
  va_start(args, flags);
  const int mode = va_arg(args, int);
  va_end(args);
  return NEXT(realOpenat, "openat")(dir, path, flags, mode);
}
PROBE_API FILE* fopen(const char* path, const char* mode) {
  COUNT(kOpen);
  return NEXT(realFopen, "fopen")(path, mode);
}
PROBE_API ssize_t read(int fd, void* buffer, size_t size) {
  COUNT(kRead);
  return NEXT(realRead, "read")(fd, buffer, size);
}
PROBE_API ssize_t write(int fd, const void* buffer, size_t size) {
  COUNT(kWrite);
  return NEXT(realWrite, "write")(fd, buffer, size);
}
PROBE_API size_t fwrite(const void* data, size_t size, size_t n, FILE* file) {
  COUNT(kStdio);
  return NEXT(realFwrite, "fwrite")(data, size, n, file);
}
PROBE_API int vfprintf(FILE* file, const char* format, va_list args) {
  COUNT(kStdio);
  return NEXT(realVfprintf, "vfprintf")(file, format, args);
}
PROBE_API int fprintf(FILE* file, const char* format, ...) {
  COUNT(kStdio);
  va_list args;
  va_start(args, format);
  const int result = NEXT(realVfprintf, "vfprintf")(file, format, args);
  va_end(args);
  return result;
}
PROBE_API int fputs(const char* text, FILE* file) {
  COUNT(kStdio);
  return NEXT(realFputs, "fputs")(text, file);
}
PROBE_API int fflush(FILE* file) {
  COUNT(kStdio);
  return NEXT(realFflush, "fflush")(file);
}

PROBE_API int nanosleep(const struct timespec* time, struct timespec* left) {
  COUNT(kSleep);
  return NEXT(realNanosleep, "nanosleep")(time, left);
}
PROBE_API int clock_nanosleep(clockid_t clock, int flags, const struct timespec* time,
                              struct timespec* left) {
  COUNT(kSleep);
  return NEXT(realClockNanosleep, "clock_nanosleep")(clock, flags, time, left);
}
PROBE_API int usleep(useconds_t time) {
  COUNT(kSleep);
  return NEXT(realUsleep, "usleep")(time);
}

PROBE_API int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
  COUNT(kCondWait);
  return NEXT(realCondWait, "pthread_cond_wait")(cond, mutex);
}
PROBE_API int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex,
                                     const struct timespec* until) {
  COUNT(kCondWait);
  return NEXT(realCondTimedwait, "pthread_cond_timedwait")(cond, mutex, until);
}
PROBE_API int pthread_cond_clockwait(pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t clock,
                                     const struct timespec* until) {
  COUNT(kCondWait);
  return NEXT(realCondClockwait, "pthread_cond_clockwait")(cond, mutex, clock, until);
}
PROBE_API int sem_wait(sem_t* sem) {
  COUNT(kSemWait);
  return NEXT(realSemWait, "sem_wait")(sem);
}
PROBE_API int sem_timedwait(sem_t* sem, const struct timespec* until) {
  COUNT(kSemWait);
  return NEXT(realSemTimedwait, "sem_timedwait")(sem, until);
}
PROBE_API int sem_clockwait(sem_t* sem, clockid_t clock, const struct timespec* until) {
  COUNT(kSemWait);
  return NEXT(realSemClockwait, "sem_clockwait")(sem, clock, until);
}

static const char* Library(void* address) {
  Dl_info info;
  if (dladdr(address, &info) == 0 || info.dli_fname == NULL) return "?";
  const char* slash = strrchr(info.dli_fname, '/');
  return slash != NULL ? slash + 1 : info.dli_fname;
}

/* At exit, on the exiting thread: the report, one line per caller. */
__attribute__((destructor)) static void Report(void) {
  const char* path = getenv("JACK_PROBE_OUT");
  /* A program on the way that opens no client (a launcher's shell) says nothing. */
  if (path == NULL || atomic_load(&callbacksUsed) == 0) return;
  FILE* out = NEXT(realFopen, "fopen")(path, "w");
  if (out == NULL) return;
  const uint64_t counted = atomic_load(&periods);
  fprintf(out, "periods %llu\n", (unsigned long long)(counted > warmup ? counted - warmup : 0));
  for (int call = 0; call < kCalls; ++call) {
    for (int i = 0; i < CALLERS; ++i) {
      struct caller* caller = &tallies[call].callers[i];
      const uint64_t total = atomic_load(&caller->count);
      if (total == 0) continue;
      fprintf(out, "%s %s %llu", kNames[call][0], kNames[call][1], (unsigned long long)total);
      /* Frame 0 is the probe's count; each library once, where the chain enters it. */
      const char* last = "";
      for (int f = 1; f < caller->depth; ++f) {
        const char* library = Library(caller->frames[f]);
        if (strcmp(library, last) == 0) continue;
        fprintf(out, " %s", library);
        last = library;
      }
      fprintf(out, "\n");
    }
  }
  fclose(out);
}
