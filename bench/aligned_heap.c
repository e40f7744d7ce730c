/* Every heap block of the ring benchmark starts on a 64-byte boundary. The
 * capture ring's storage (new[]), JACK's buffer (malloc inside libjack) and
 * boost's (std::allocator) are then placed alike, so that no ring wins or
 * loses by where its storage happens to fall within a cache line. The
 * benchmark checks at each ring's construction that this is in force. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define HEAP_API __attribute__((visibility("default")))
#define LINE_BYTES 64

/* glibc's own entry points, which the replacements below forward to. */
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

HEAP_API void* malloc(size_t size) { return __libc_memalign(LINE_BYTES, size); }

HEAP_API void* calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return NULL;
  void* block = __libc_memalign(LINE_BYTES, count * size);
  if (block != NULL) memset(block, 0, count * size);
  return block;
}

/* A moved block may lose the alignment; no ring is ever reallocated. */
HEAP_API void* realloc(void* block, size_t size) { return __libc_realloc(block, size); }

HEAP_API void free(void* block) { __libc_free(block); }
