// The signal loopback plays when no file is given: a rising sweep, so that
// no stretch of it looks like another and the delay is found at one place.
// A pure function: any thread.
#ifndef IOMHOST_COMMANDS_SWEEP_TONE_H
#define IOMHOST_COMMANDS_SWEEP_TONE_H

#include <cstdint>
#include <vector>

namespace iomhost {

// Exponential sweep from 220 Hz to 3,520 Hz at half of full scale, with
// 10 ms fades at both ends.
std::vector<int16_t> SweepTone(int rate, double seconds);

} // namespace iomhost

#endif
