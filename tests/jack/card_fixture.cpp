/*
 * Moves 16-bit samples between the JACK card and a ProcLog, and builds the signals and settings
 * the tests use. A procedure copies samples first and then stores count with release; Kept loads
 * it with acquire, so the samples it returns are fully written. Because count is loaded and stored
 * in separate steps, a log can serve one running procedure at a time.
 */
#include "card_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace jack_test {

std::vector<int16_t> ProcLog::Kept() const {
  // PlayProc moves count along signal, which may be longer than samples, so it is capped here.
  const size_t count = std::min(this->count.load(std::memory_order_acquire), samples.size());
  return std::vector<int16_t>(samples.begin(),
                              samples.begin() + static_cast<std::ptrdiff_t>(count));
}

// JACK's process thread.
uint32_t AUDIO_CALL RecordProc(ASIO_BOOL, uint32_t, void* buffer, uint32_t length, void* user) {
  auto* log = static_cast<ProcLog*>(user);
  const size_t at = log->count.load(std::memory_order_relaxed);
  // Once the log is full n is 0, while calls and bytes go on counting. With 100 places left, a
  // 512-byte buffer keeps 100 of its 256 samples.
  const size_t n = std::min<size_t>(length / 2, log->samples.size() - at);
  std::memcpy(log->samples.data() + at, buffer, n * 2);
  log->bytes.fetch_add(length, std::memory_order_relaxed);
  log->lastLength.store(length, std::memory_order_relaxed);
  log->count.store(at + n, std::memory_order_release);
  log->calls.fetch_add(1, std::memory_order_release);
  return 0;
}

// JACK's process thread.
uint32_t AUDIO_CALL PlayProc(ASIO_BOOL, uint32_t, void* buffer, uint32_t length, void* user) {
  auto* log = static_cast<ProcLog*>(user);
  // Returns before the counters are touched, so held periods show in none of them.
  if (log->held.load(std::memory_order_acquire)) {
    std::memset(buffer, 0, length);
    return length;
  }
  const size_t at = log->count.load(std::memory_order_relaxed);
  const size_t n = std::min<size_t>(length / 2, log->signal.size() - at);
  std::memcpy(buffer, log->signal.data() + at, n * 2);
  log->bytes.fetch_add(length, std::memory_order_relaxed);
  log->lastLength.store(length, std::memory_order_relaxed);
  log->count.store(at + n, std::memory_order_release);
  log->calls.fetch_add(1, std::memory_order_release);
  return static_cast<uint32_t>(n * 2);
}

std::vector<int16_t> CounterSignal(size_t count) {
  std::vector<int16_t> samples(count);
  for (size_t n = 0; n < count; ++n) samples[n] = static_cast<int16_t>((n + 1) & 0xFFFF);
  return samples;
}

std::vector<int16_t> SweepSignal(double rate, double seconds) {
  const double low = 200, high = 4000, growth = std::log(high / low);
  const size_t count = static_cast<size_t>(rate * seconds);
  const size_t edge = static_cast<size_t>(rate / 100);
  std::vector<int16_t> samples(count);
  for (size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) / rate;
    // Integral of a frequency growing as low * exp(growth * t / seconds), which reaches high at t
    // = seconds.
    const double phase = 2 * M_PI * low * seconds / growth * (std::exp(growth * t / seconds) - 1);
    const size_t fromEdge = std::min(n, count - 1 - n);
    const double gain =
        fromEdge < edge ? 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(fromEdge) / edge) : 1;
    samples[n] = static_cast<int16_t>(std::lround(0.5 * gain * 32767 * std::sin(phase)));
  }
  return samples;
}

void UseServer(const std::string& server, const std::string& wiring) {
  setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  unsetenv("JCARD_SERVERS");
  unsetenv("JCARD_CLIENT");
  setenv("JCARD_WIRING", wiring.c_str(), 1);
  unsetenv("JCARD_INPUTS");
  unsetenv("JCARD_OUTPUTS");
}

} // namespace jack_test
