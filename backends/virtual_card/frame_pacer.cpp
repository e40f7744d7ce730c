/*
 * Converts each device period into whole channel frames by integer division, keeping the remainder
 * for the next call.
 */
#include "frame_pacer.h"

#include <cmath>

namespace vcard {

uint32_t FramePacer::Next(uint32_t bufferFrames, double channelRate, double deviceRate) {
  const uint64_t perPeriod = bufferFrames * static_cast<uint64_t>(std::llround(channelRate * 1000));
  const uint64_t divisor = static_cast<uint64_t>(std::llround(deviceRate * 1000));
  if (perPeriod != perPeriod_ || divisor != divisor_) {
    perPeriod_ = perPeriod;
    divisor_ = divisor;
    carry_ = 0;
  }
  // With 256 frames, 44100 Hz on a 48000 Hz device is 235.2 frames a period: four calls return 235
  // and the fifth 236.
  carry_ += perPeriod_;
  const uint64_t frames = carry_ / divisor_;
  carry_ %= divisor_;
  return static_cast<uint32_t>(frames);
}

} // namespace vcard
