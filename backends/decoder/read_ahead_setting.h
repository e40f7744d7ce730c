// How far each new stream decodes ahead: the environment variable
// DECODER_READ_AHEAD_MS, read at every stream creation so that a process may
// change it between streams. 0 turns the read-ahead off (every read decodes on
// the caller's thread). Unset or empty: kDefaultReadAheadMilliseconds. Any other text than
// decimal digits up to kMaxReadAheadMilliseconds is reported once on standard error and
// the default is used.
//
// Threads: any thread, not real-time (it reads the environment).
#ifndef BACKENDS_DECODER_READ_AHEAD_SETTING_H
#define BACKENDS_DECODER_READ_AHEAD_SETTING_H

#include <cstdint>

namespace decoder_library {

constexpr uint32_t kDefaultReadAheadMilliseconds = 300;
constexpr uint32_t kMaxReadAheadMilliseconds = 10000;

// The value of `text`; false (and `milliseconds` untouched) when it is not a
// setting.
bool ParseReadAheadMilliseconds(const char* text, uint32_t* milliseconds);

// The setting as the environment gives it now.
uint32_t ReadAheadMilliseconds();

} // namespace decoder_library

#endif
