/*
 * Turns two environment variables into settings, looking them up afresh on every call, so only the
 * flags that limit each warning to one per process persist between calls.
 */
#include "read_ahead_setting.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace decoder_library {

bool ParseReadAheadMilliseconds(const char* text, uint32_t* milliseconds) {
  if (text == nullptr || *text == '\0') return false;
  uint32_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint32_t>(*p - '0');
    // Checked after every digit, so value is at most 10000 before the next multiplication and
    // 10000 * 10 + 9 cannot overflow; "10001" fails at its last digit, while "007" gives 7.
    if (value > kMaxReadAheadMilliseconds) return false;
  }
  *milliseconds = value;
  return true;
}

uint32_t ReadAheadMilliseconds() {
  const char* text = std::getenv("DECODER_READ_AHEAD_MS");
  if (text == nullptr || *text == '\0') return kDefaultReadAheadMilliseconds;
  uint32_t milliseconds = kDefaultReadAheadMilliseconds;
  // A failed parse leaves the default set above in place, so the return below serves both
  // outcomes.
  if (!ParseReadAheadMilliseconds(text, &milliseconds)) {
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
      std::fprintf(stderr, "decoder: DECODER_READ_AHEAD_MS=\"%s\" is not 0 to %u; using %u\n", text,
                   static_cast<unsigned>(kMaxReadAheadMilliseconds),
                   static_cast<unsigned>(kDefaultReadAheadMilliseconds));
  }
  return milliseconds;
}

bool WaitForData() {
  const char* text = std::getenv("DECODER_WAIT_FOR_DATA");
  // Compares the whole text: "00" or "01" matches neither test and reaches the warning.
  if (text == nullptr || *text == '\0' || (text[0] == '0' && text[1] == '\0')) return false;
  if (text[0] == '1' && text[1] == '\0') return true;
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true))
    std::fprintf(stderr, "decoder: DECODER_WAIT_FOR_DATA=\"%s\" is not 0 or 1; using 0\n", text);
  return false;
}

} // namespace decoder_library
