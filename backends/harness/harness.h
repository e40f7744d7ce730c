// What our two audio libraries share for tests and diagnostics: one journal of
// every contract call of both libraries, in the order the calls were made, and
// scripted failures. It lives in a library of its own (libbackend_harness.so,
// backend_harness.dll) so that both backends write one ordered journal.
//
// Threads: every function may be called from any thread.
#ifndef BACKENDS_HARNESS_H
#define BACKENDS_HARNESS_H

#include <stddef.h>
#include <stdint.h>

#include "library_api.h"

#define HARNESS_CALL LIBRARY_CALL
#if defined(HARNESS_EXPORTS)
#define HARNESS_API LIBRARY_EXPORT
#else
#define HARNESS_API LIBRARY_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Journal. Every contract call appends one line after it has run, in the form
//   Name(arg, arg, ...) = result
// with integers in decimal, doubles as %g, pointers as "null" or "ptr",
// strings in double quotes. Sample procedure calls are not journalled.
HARNESS_API void HARNESS_CALL harness_journal_append(const char* line);
HARNESS_API void HARNESS_CALL harness_journal_clear(void);
HARNESS_API int32_t HARNESS_CALL harness_journal_count(void);
// Copies the whole journal, one line per call, each ending in '\n', and a
// terminating zero. Returns the length the text needs (without the zero).
HARNESS_API size_t HARNESS_CALL harness_journal_text(char* buffer, size_t size);

// Scripted failures: after `skip` more calls of `function` (its exact contract
// name) have run normally, the next `count` calls fail as that function fails
// (0, or 0xFFFFFFFF for BASS_ChannelGetData). count -1 fails every call from
// then on.
HARNESS_API void HARNESS_CALL harness_fault_set(const char* function, int32_t skip, int32_t count);
HARNESS_API void HARNESS_CALL harness_fault_clear_all(void);
// Used by the backends: true when this call of `function` must fail.
HARNESS_API int32_t HARNESS_CALL harness_fault_take(const char* function);

#ifdef __cplusplus
}
#endif

#endif
