// How each new stream reads ahead. How far: the environment variable
// DECODER_READ_AHEAD_MS, read at every stream creation so that a process may
// change it between streams. 0 turns the read-ahead off (every read decodes on
// the caller's thread). Unset or empty: kDefaultReadAheadMilliseconds. Any other text than
// decimal digits up to kMaxReadAheadMilliseconds is reported once on standard error and
// the default is used.
//
// Threads: any thread, not real-time (they read the environment).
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

// DECODER_WAIT_FOR_DATA as the environment gives it now: "1", a read that
// finds the ring short decodes the rest on the caller's thread; unset, empty
// or "0", it gives what the ring holds. Any other text is reported once on
// standard error and taken as "0".
bool WaitForData();

} // namespace decoder_library

#endif
