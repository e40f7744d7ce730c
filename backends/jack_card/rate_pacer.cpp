/*
 * Shares out channel frames over server periods in whole numbers, keeping each division's
 * remainder.
 */
#include "rate_pacer.h"

namespace jcard {

RatePacer::RatePacer(uint64_t channelRate, uint64_t serverRate)
    : channelRate_(channelRate), serverRate_(serverRate) {}

uint32_t RatePacer::Next(uint32_t serverFrames) {
  // At 44,100 to 48,000 Hz, 256 server frames make 235.2: 235 now, 0.2 carried.
  carry_ += serverFrames * channelRate_;
  const uint64_t frames = carry_ / serverRate_;
  carry_ %= serverRate_;
  return static_cast<uint32_t>(frames);
}

uint32_t RatePacer::Most(uint64_t channelRate, uint64_t serverRate, uint32_t serverFrames) {
  // Rounds up, as the carry adds less than one frame: 235.2 gives 236.
  return static_cast<uint32_t>((serverFrames * channelRate + serverRate - 1) / serverRate);
}

} // namespace jcard
