/*
 * Formats a journal line on the stack, or in a string of the exact length when it does not fit,
 * and appends it to the harness journal.
 */
#include "journal_line.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "harness/harness.h"

namespace decoder_library {

void JournalLine(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args; the second pass needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length >= 0 && static_cast<size_t>(length) < sizeof line) {
    harness_journal_append(line);
  } else if (length > 0) {
    std::string longLine(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(longLine.data(), longLine.size(), format, again);
    longLine.resize(static_cast<size_t>(length));
    harness_journal_append(longLine.c_str());
  }
  va_end(again);
}

} // namespace decoder_library
