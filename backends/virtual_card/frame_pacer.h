// How many frames a channel is asked for in each period. A channel whose rate
// differs from the device's gets its own rate's worth; the fraction of a frame
// left over is carried to the next period, so the long-run count is exact.
//
// Threads: the clock thread, under the card's lock.
#ifndef BACKENDS_VIRTUAL_CARD_FRAME_PACER_H
#define BACKENDS_VIRTUAL_CARD_FRAME_PACER_H

#include <cstdint>

namespace vcard {

class FramePacer {
public:
  // Frames for the next period of `bufferFrames` device frames. Rates are in
  // Hz, at least 1 Hz; a change of any argument starts the carry afresh.
  uint32_t Next(uint32_t bufferFrames, double channelRate, double deviceRate);

private:
  // Rates count in thousandths of a hertz, so the arithmetic is exact.
  uint64_t perPeriod_ = 0; // bufferFrames x channel rate
  uint64_t divisor_ = 0;   // device rate
  uint64_t carry_ = 0;     // always below divisor_
};

} // namespace vcard

#endif
