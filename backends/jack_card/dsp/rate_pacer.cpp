/*
 * Splits each server period into whole channel frames by looking up a quotient and remainder and
 * summing the remainders in a carry. The constructor finds or builds the shared table for the
 * reduced rates; Next then only reads it.
 */
#include "dsp/rate_pacer.h"

#include <new>
#include <numeric>
#include <utility>

#include "dsp/shared_cache.h"

namespace jcard {
namespace {

SharedCache<std::pair<uint64_t, uint64_t>, RatePacer::Pattern>& Patterns() {
  static SharedCache<std::pair<uint64_t, uint64_t>, RatePacer::Pattern> patterns;
  return patterns;
}

} // namespace

RatePacer::RatePacer(uint64_t channelRate, uint64_t serverRate) {
  const uint64_t divisor = std::gcd(channelRate, serverRate);
  const uint64_t numerator = channelRate / divisor;
  const uint64_t denominator = serverRate / divisor;
  // Keyed by the reduced ratio, so proportional pairs share a pattern: 44,100 and 48,000 Hz become
  // 147/160.
  pattern_ = Patterns().Get({numerator, denominator}, [&] {
    auto pattern = std::make_shared<Pattern>();
    pattern->numerator = numerator;
    pattern->denominator = denominator;
    pattern->steps.resize(kMaxFrames + 1);
    for (uint64_t frames = 0; frames <= kMaxFrames; ++frames) {
      const uint64_t total = frames * numerator;
      pattern->steps[frames] = {static_cast<uint32_t>(total / denominator),
                                static_cast<uint32_t>(total % denominator)};
    }
    return std::shared_ptr<const Pattern>(std::move(pattern));
  });
  if (pattern_ == nullptr) throw std::bad_alloc();
}

// Process thread. Real-time: no allocation, no lock.
uint32_t RatePacer::Next(uint32_t serverFrames) {
  const uint64_t denominator = pattern_->denominator;
  if (serverFrames > kMaxFrames) {
    carry_ += serverFrames * pattern_->numerator;
    const uint64_t frames = carry_ / denominator;
    carry_ %= denominator;
    return static_cast<uint32_t>(frames);
  }
  const Step step = pattern_->steps[serverFrames];
  // Carry and fraction are each below the denominator, so one subtraction suffices. At 147/160,
  // 256 server frames give 235 and 32/160; every fifth such period returns 236.
  carry_ += step.fraction;
  const bool over = carry_ >= denominator;
  carry_ -= over ? denominator : 0;
  return step.whole + (over ? 1 : 0);
}

uint32_t RatePacer::Most(uint64_t channelRate, uint64_t serverRate, uint32_t serverFrames) {
  // Rounds up, since the carry can add at most one frame to a fractional quotient.
  return static_cast<uint32_t>((serverFrames * channelRate + serverRate - 1) / serverRate);
}

} // namespace jcard
