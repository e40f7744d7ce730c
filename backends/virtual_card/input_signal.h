// The signal an input channel delivers: loopback of the same-numbered output,
// silence, a counter, a sine tone or the samples of a WAV file. Samples are
// 16-bit little-endian, one channel.
//
// Threads: InputSetup is written by control calls and read by the clock thread,
// both under the card's lock; InputSignal belongs to one enabled channel and is
// used by the clock thread under that lock.
#ifndef BACKENDS_VIRTUAL_CARD_INPUT_SIGNAL_H
#define BACKENDS_VIRTUAL_CARD_INPUT_SIGNAL_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vcard {

// What an input channel of a device is set to deliver (a VCARD_SOURCE_ value).
struct InputSetup {
  int32_t source = 0;
  double frequency = 0;                            // sine
  std::shared_ptr<const std::vector<int16_t>> wav; // WAV file samples
};

// Where one enabled channel is in its signal; a fresh value starts the
// counter, the sine phase and the WAV file from the beginning.
class InputSignal {
public:
  // Writes `length` bytes into `out`. `loop` holds the `loopLength` bytes the
  // same-numbered output delivered this period (loopLength 0 when it was not
  // called); missing bytes are silence. `rate` is the channel's rate.
  void Fill(const InputSetup& setup, double rate, uint8_t* out, size_t length, const uint8_t* loop,
            size_t loopLength);

private:
  uint16_t counter_ = 0;
  double phase_ = 0;
  size_t wavPosition_ = 0;
};

} // namespace vcard

#endif
