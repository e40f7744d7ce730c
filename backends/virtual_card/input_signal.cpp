/*
 * Produces one period of samples for an input channel from its configured source. Fill zeroes the
 * whole buffer first, so a short loopback, a finished WAV or an unknown source leaves silence
 * without further code. The counter, phase and file position persist between calls, which makes
 * consecutive periods join up.
 */
#include "input_signal.h"

#include <cmath>
#include <cstring>

#include "virtual_card.h"

namespace vcard {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kSineAmplitude = 0.5 * 32767;

// Stores the low byte first whatever the host's byte order, and needs no alignment of `out`.
void PutSample(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

} // namespace

void InputSignal::Fill(const InputSetup& setup, double rate, uint8_t* out, size_t length,
                       const uint8_t* loop, size_t loopLength) {
  std::memset(out, 0, length);
  const size_t samples = length / 2;
  switch (setup.source) {
  case VCARD_SOURCE_LOOPBACK:
    if (loopLength > 0) std::memcpy(out, loop, loopLength < length ? loopLength : length);
    break;
  case VCARD_SOURCE_COUNTER: {
    // A local count: stores through `out` may alias the member, which would
    // keep the clock thread's loop from being vectorised.
    uint16_t next = counter_;
    for (size_t i = 0; i < samples; ++i) PutSample(out + 2 * i, next++);
    counter_ = next;
    break;
  }
  case VCARD_SOURCE_SINE: {
    // Radians per sample: 12000 Hz at a rate of 48000 gives a quarter turn.
    const double step = kTwoPi * setup.frequency / rate;
    for (size_t i = 0; i < samples; ++i) {
      const long value = std::lround(kSineAmplitude * std::sin(phase_));
      PutSample(out + 2 * i, static_cast<uint16_t>(static_cast<int16_t>(value)));
      // Wrapping keeps the phase small, so precision does not fade over a long run.
      phase_ = std::fmod(phase_ + step, kTwoPi);
    }
    break;
  }
  case VCARD_SOURCE_WAV:
    if (setup.wav) {
      const std::vector<int16_t>& wav = *setup.wav;
      for (size_t i = 0; i < samples && wavPosition_ < wav.size(); ++i)
        PutSample(out + 2 * i, static_cast<uint16_t>(wav[wavPosition_++]));
    }
    break;
  default: // silence
    break;
  }
}

} // namespace vcard
