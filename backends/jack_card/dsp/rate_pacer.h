// How many channel frames belong to each period of server frames: the
// channel rate's worth, with the fraction of a frame carried to the next
// period, so that the count over a run is exact. Rates count in millihertz,
// so the arithmetic is exact too.
//
// The period length is the server's and may change from call to call (up to
// kMaxFrames). Every lane of the same pair of rates shares one pattern, the
// whole and fractional channel frames of each period length, made once
// outside the callback; a lane keeps only its carry, so a period costs it an
// addition and a comparison, no division.
//
// Threads: built outside the process callback; then one thread at a time.
#ifndef BACKENDS_JACK_CARD_DSP_RATE_PACER_H
#define BACKENDS_JACK_CARD_DSP_RATE_PACER_H

#include <cstdint>
#include <memory>
#include <vector>

namespace jcard {

class RatePacer {
public:
  // The longest period the pattern holds; longer ones are divided out.
  static constexpr uint32_t kMaxFrames = 8192;

  // Both rates at least 1 mHz. Throws std::bad_alloc.
  RatePacer(uint64_t channelRate, uint64_t serverRate);

  uint32_t Next(uint32_t serverFrames);
  // The most Next ever returns for periods of `serverFrames`.
  static uint32_t Most(uint64_t channelRate, uint64_t serverRate, uint32_t serverFrames);

  struct Step {
    uint32_t whole;
    uint32_t fraction; // in 1/denominator of a channel frame
  };
  struct Pattern {
    uint64_t numerator;      // channel rate over the rates' common divisor
    uint64_t denominator;    // server rate over it
    std::vector<Step> steps; // for 0 to kMaxFrames server frames
  };

private:
  std::shared_ptr<const Pattern> pattern_;
  uint64_t carry_ = 0; // always below the pattern's denominator
};

} // namespace jcard

#endif
