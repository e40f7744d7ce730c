// What our two audio libraries share for tests and diagnostics: one journal of
// the contract calls of both libraries, in the order the calls were made, and
// scripted failures. It lives in a library of its own (libbackend_harness.so,
// backend_harness.dll) so that both backends write one ordered journal.
//
// Built with HARNESS_OFF (a build without IOM_TEST_HARNESS, as shipped) every
// function is an inline no-op: nothing journalled, no failure taken.
//
// Threads: every function may be called from any thread. No function throws.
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

// A fault under this name makes the libraries' allocation points throw
// std::bad_alloc, as a full heap would: BASS_ASIO_Init (the open device's
// channels), BASS_StreamCreateFile (the stream's table entry) and
// vcard_add_device (the device). Each function then fails as it fails for
// any other reason, with nothing changed.
#define HARNESS_FAULT_ALLOCATION "allocation"

#if defined(HARNESS_OFF)

// Compiled out: what the libraries call costs nothing and does nothing.
static inline void harness_journal_enable(int32_t on) { (void)on; }
static inline int32_t harness_journal_enabled(void) { return 0; }
static inline void harness_journal_printf(const char* format, ...) { (void)format; }
static inline void harness_journal_clear(void) {}
static inline int32_t harness_journal_count(void) { return 0; }
static inline uint64_t harness_journal_lost(void) { return 0; }
static inline size_t harness_journal_text(char* buffer, size_t size) {
  if (buffer != NULL && size > 0) buffer[0] = '\0';
  return 0;
}
static inline void harness_fault_set(const char* function, int32_t skip, int32_t count) {
  (void)function;
  (void)skip;
  (void)count;
}
static inline void harness_fault_clear_all(void) {}
static inline int32_t harness_fault_take(const char* function) {
  (void)function;
  return 0;
}
static inline void harness_reset(void) {}

#else

#ifdef __cplusplus
extern "C" {
#endif

// Journal. Off until a test turns it on; while off, a contract call neither
// formats, locks nor keeps anything for it. While on, every contract call
// appends one line after it has run, in the form
//   Name(arg, arg, ...) = result
// with integers in decimal, doubles as %g, pointers as "null" or "ptr",
// strings in double quotes. Sample procedure calls are not journalled.
//
// The lines live in a fixed ring of HARNESS_JOURNAL_LINES records: when it is
// full, each new line drops the oldest one and counts it as lost. A line is
// cut at HARNESS_JOURNAL_LINE_BYTES - 1 bytes, room for any path the module
// passes on (512 characters) in its call. Appending allocates nothing; while
// on, it takes one short lock, also on the ASIO thread.
#define HARNESS_JOURNAL_LINES 4096
#define HARNESS_JOURNAL_LINE_BYTES 640

// 1 turns the journal on, 0 off; the lines kept so far stay either way.
HARNESS_API void HARNESS_CALL harness_journal_enable(int32_t on);
HARNESS_API int32_t HARNESS_CALL harness_journal_enabled(void);
// Used by the backends: appends one line formatted as printf formats it, only
// while the journal is on.
HARNESS_API void HARNESS_CALL harness_journal_printf(const char* format, ...);
// Drops every line and zeroes the lost count; on or off stays as it was.
HARNESS_API void HARNESS_CALL harness_journal_clear(void);
// Lines kept, at most HARNESS_JOURNAL_LINES.
HARNESS_API int32_t HARNESS_CALL harness_journal_count(void);
// Lines dropped to make room since the last clear.
HARNESS_API uint64_t HARNESS_CALL harness_journal_lost(void);
// Copies the kept lines, oldest first, each ending in '\n', and a terminating
// zero. Returns the length the text needs (without the zero).
HARNESS_API size_t HARNESS_CALL harness_journal_text(char* buffer, size_t size);

// Scripted failures: after `skip` more calls of `function` (its exact contract
// name) have run normally, the next `count` calls fail as that function fails
// (0, or 0xFFFFFFFF for BASS_ChannelGetData). count -1 fails every call from
// then on.
HARNESS_API void HARNESS_CALL harness_fault_set(const char* function, int32_t skip, int32_t count);
HARNESS_API void HARNESS_CALL harness_fault_clear_all(void);
// Used by the backends: true when this call of `function` must fail.
HARNESS_API int32_t HARNESS_CALL harness_fault_take(const char* function);

// Back to the start: the journal empty and off, no failure scripted.
HARNESS_API void HARNESS_CALL harness_reset(void);

#ifdef __cplusplus
}
#endif

#endif // HARNESS_OFF

#endif
