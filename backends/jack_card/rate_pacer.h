// How many channel frames belong to each period of server frames: the
// channel rate's worth, with the fraction of a frame carried to the next
// period, so that the count over a run is exact. Rates count in millihertz,
// so the arithmetic is exact too.
//
// Threads: one at a time (the process thread, once built).
#ifndef BACKENDS_JACK_CARD_RATE_PACER_H
#define BACKENDS_JACK_CARD_RATE_PACER_H

#include <cstdint>

namespace jcard {

class RatePacer {
public:
  // Both rates at least 1 mHz.
  RatePacer(uint64_t channelRate, uint64_t serverRate);

  uint32_t Next(uint32_t serverFrames);
  // The most Next ever returns for periods of `serverFrames`.
  static uint32_t Most(uint64_t channelRate, uint64_t serverRate, uint32_t serverFrames);

private:
  uint64_t channelRate_;
  uint64_t serverRate_;
  uint64_t carry_ = 0; // always below serverRate_
};

} // namespace jcard

#endif
