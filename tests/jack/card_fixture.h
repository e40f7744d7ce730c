// What the tests of the JACK card give its procedures and read back: a log
// of the samples a procedure saw, kept without allocation on JACK's thread,
// and a signal a procedure plays.
#ifndef TESTS_JACK_CARD_FIXTURE_H
#define TESTS_JACK_CARD_FIXTURE_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "asio_contract.h"
#include "wait_until.h"

namespace jack_test {

// Samples recorded by RecordProc, or played by PlayProc.
struct ProcLog {
  explicit ProcLog(size_t capacity) : samples(capacity) {}
  std::vector<int16_t> samples;
  std::vector<int16_t> signal;   // what PlayProc plays, then silence
  std::atomic<bool> held{false}; // PlayProc plays silence until it is let go
  std::atomic<size_t> count{0};  // samples recorded, or signal samples played
  std::atomic<uint64_t> calls{0};
  std::atomic<uint64_t> bytes{0}; // asked for or handed over
  std::atomic<uint32_t> lastLength{0};

  std::vector<int16_t> Kept() const;
};

// Stops the card when it goes out of scope. Declared after the logs a test's
// procedures write, it stops the card before they are destroyed, also when
// an assertion leaves the test early.
struct StopOnExit {
  StopOnExit() = default;
  StopOnExit(const StopOnExit&) = delete;
  StopOnExit& operator=(const StopOnExit&) = delete;
  ~StopOnExit() { BASS_ASIO_Stop(); }
};

// Input procedure: appends the samples to the ProcLog given as `user`.
uint32_t AUDIO_CALL RecordProc(ASIO_BOOL input, uint32_t channel, void* buffer, uint32_t length,
                               void* user);
// Output procedure: the ProcLog's signal, then nothing (0 bytes).
uint32_t AUDIO_CALL PlayProc(ASIO_BOOL input, uint32_t channel, void* buffer, uint32_t length,
                             void* user);

// 16-bit counter samples 1, 2, 3 ... (wrapping), `count` of them.
std::vector<int16_t> CounterSignal(size_t count);
// A sweep from 200 Hz to 4 kHz at half of full scale, with soft edges.
std::vector<int16_t> SweepSignal(double rate, double seconds);

using test_support::WaitUntil;

// The card's settings for the next probe and BASS_ASIO_Init.
void UseServer(const std::string& server, const std::string& wiring);

} // namespace jack_test

#endif
