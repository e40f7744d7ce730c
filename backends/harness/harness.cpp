/*
 * Keeps a ring of formatted call lines and a table of scripted failures, each behind its own mutex
 * and each with an atomic flag that lets calls return early while the feature is off. The exported
 * functions do their locked work inside AtBoundary, so an exception becomes a failure value or is
 * dropped. The journal and the table share no data, and no function holds both locks at once.
 */
#include "harness.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "boundary.h"

namespace {

using harness::AtBoundary;

// Built on first use in static storage and never destroyed: nothing is
// allocated for it, and calls made during static destruction still find it.
template <typename T> T& Immortal() {
  alignas(T) static unsigned char storage[sizeof(T)];
  // The language runs this initialisation once even when several threads arrive together.
  static T* object = new (storage) T;
  return *object;
}

// Read by every call before anything else: while off, nothing more is done.
// The flag guards no data; the ring's mutex orders the ring.
std::atomic<int32_t> journalOn{0};

// `count` lines from record `oldest` on, wrapping; an append formats straight
// into its record under the mutex.
struct Journal {
  std::mutex mutex;
  char lines[HARNESS_JOURNAL_LINES][HARNESS_JOURNAL_LINE_BYTES];
  size_t lengths[HARNESS_JOURNAL_LINES];
  size_t oldest = 0;
  size_t count = 0;
  uint64_t lost = 0;
};

// Skip is used up first, then count. An entry whose count has reached 0 stays in the table but
// fails nothing.
struct Fault {
  int32_t skip = 0;
  int32_t count = 0; // -1: for ever
};

// Lets every call skip the lock, and the table, while no failure is set.
std::atomic<bool> anyFault{false};

struct Faults {
  std::mutex mutex;
  std::map<std::string, Fault, std::less<>> table; // looked up without building a string
};

void ClearJournal() {
  Journal& journal = Immortal<Journal>();
  std::lock_guard<std::mutex> hold(journal.mutex);
  journal.oldest = 0;
  journal.count = 0;
  journal.lost = 0;
}

void ClearFaults() {
  Faults& f = Immortal<Faults>();
  std::lock_guard<std::mutex> hold(f.mutex);
  f.table.clear();
  // Lowered under the mutex, so it cannot cross a harness_fault_set that is adding an entry.
  anyFault = false;
}

} // namespace

extern "C" {

void HARNESS_CALL harness_journal_enable(int32_t on) {
  journalOn.store(on != 0 ? 1 : 0, std::memory_order_relaxed);
}

int32_t HARNESS_CALL harness_journal_enabled(void) {
  return journalOn.load(std::memory_order_relaxed);
}

void HARNESS_CALL harness_journal_printf(const char* format, ...) {
  if (journalOn.load(std::memory_order_relaxed) == 0 || format == nullptr) return;
  va_list args;
  va_start(args, format);
  // An exception from the lock ends here, so va_end below still runs; that line is neither kept
  // nor counted as lost.
  AtBoundary([&] {
    Journal& journal = Immortal<Journal>();
    std::lock_guard<std::mutex> hold(journal.mutex);
    // In a full ring this is the oldest record itself: oldest 5 and count 4096 give slot 5, and
    // oldest then moves on to 6.
    const size_t slot = (journal.oldest + journal.count) % HARNESS_JOURNAL_LINES;
    if (journal.count == HARNESS_JOURNAL_LINES) {
      journal.oldest = (journal.oldest + 1) % HARNESS_JOURNAL_LINES;
      ++journal.lost;
    } else {
      ++journal.count;
    }
    const int length =
        std::vsnprintf(journal.lines[slot], HARNESS_JOURNAL_LINE_BYTES, format, args);
    // vsnprintf returns the length the whole text would have, not what it stored: 700 becomes 639,
    // the bytes really in the record.
    journal.lengths[slot] =
        length < 0 ? 0
                   : std::min<size_t>(static_cast<size_t>(length), HARNESS_JOURNAL_LINE_BYTES - 1);
  });
  va_end(args);
}

void HARNESS_CALL harness_journal_clear(void) { AtBoundary(ClearJournal); }

int32_t HARNESS_CALL harness_journal_count(void) {
  return AtBoundary(int32_t{0}, [] {
    Journal& journal = Immortal<Journal>();
    std::lock_guard<std::mutex> hold(journal.mutex);
    return journal.count;
  });
}

uint64_t HARNESS_CALL harness_journal_lost(void) {
  return AtBoundary(uint64_t{0}, [] {
    Journal& journal = Immortal<Journal>();
    std::lock_guard<std::mutex> hold(journal.mutex);
    return journal.lost;
  });
}

size_t HARNESS_CALL harness_journal_text(char* buffer, size_t size) {
  return AtBoundary(size_t{0}, [&] {
    Journal& journal = Immortal<Journal>();
    std::lock_guard<std::mutex> hold(journal.mutex);
    size_t needed = 0;
    size_t written = 0;
    // One byte is held back for the terminating zero.
    const size_t room = buffer != nullptr && size > 0 ? size - 1 : 0;
    for (size_t n = 0; n < journal.count; ++n) {
      const size_t slot = (journal.oldest + n) % HARNESS_JOURNAL_LINES;
      const size_t length = journal.lengths[slot];
      // The extra turn at i == length emits the newline.
      for (size_t i = 0; i <= length; ++i) {
        const char c = i < length ? journal.lines[slot][i] : '\n';
        if (written < room) buffer[written++] = c;
      }
      // Counted even when the buffer is full or null, so a caller can ask for the size first.
      // Lines appended between the two calls can make that size too small.
      needed += length + 1;
    }
    if (buffer != nullptr && size > 0) buffer[written] = '\0';
    return needed;
  });
}

void HARNESS_CALL harness_fault_set(const char* function, int32_t skip, int32_t count) {
  if (function == nullptr) return;
  AtBoundary([&] {
    Faults& f = Immortal<Faults>();
    std::lock_guard<std::mutex> hold(f.mutex);
    // Setting a name again replaces its earlier script, including whatever was left of it.
    f.table[function] = Fault{skip < 0 ? 0 : skip, count};
    anyFault = true;
  });
}

void HARNESS_CALL harness_fault_clear_all(void) { AtBoundary(ClearFaults); }

int32_t HARNESS_CALL harness_fault_take(const char* function) {
  if (!anyFault.load(std::memory_order_acquire)) return 0;
  return AtBoundary(int32_t{0}, [&] {
    Faults& f = Immortal<Faults>();
    std::lock_guard<std::mutex> hold(f.mutex);
    auto it = f.table.find(std::string_view(function != nullptr ? function : ""));
    if (it == f.table.end()) return 0;
    Fault& fault = it->second;
    // With skip 2 and count 1, the first two calls return 0, the third returns 1 and later ones 0.
    if (fault.skip > 0) {
      --fault.skip;
      return 0;
    }
    if (fault.count == 0) return 0;
    // A negative count is never decremented, so it fails every further call until it is replaced
    // or cleared.
    if (fault.count > 0) --fault.count;
    return 1;
  });
}

void HARNESS_CALL harness_reset(void) {
  // Switched off before clearing; the other way round, a call between the two steps could leave a
  // line in the emptied journal.
  harness_journal_enable(0);
  AtBoundary(ClearJournal);
  AtBoundary(ClearFaults);
}

} // extern "C"
