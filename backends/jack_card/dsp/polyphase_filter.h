// The table of a polyphase low-pass filter for one pair of rates whose ratio
// has small terms (44,100 and 48,000 Hz are 147:160): output frame k lies
// k * step / phases input frames in, and is the dot product of the input
// frames up to there with the row of its phase. The rows come from one
// Kaiser-windowed sinc, flat to 45.35 % of the lower rate (20 kHz of
// 44,100 Hz) and stopped from its half (22,050 Hz), each row summing to
// exactly 1 so that a steady level passes unchanged.
//
// Threads: designed on a control thread (Shared), immutable afterwards, read
// by any number of channels at once.
#ifndef BACKENDS_JACK_CARD_DSP_POLYPHASE_FILTER_H
#define BACKENDS_JACK_CARD_DSP_POLYPHASE_FILTER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/polyphase_table.h"

namespace jcard {

class PolyphaseFilter {
public:
  // Row lengths are a multiple of this, and rows start on this many floats.
  static constexpr uint32_t kTapAlign = 8;
  // How far the filter stops at `quality` (Settings, 0 to 10): 100 dB at the
  // default 7, 10 dB more or less a step, with a longer or shorter filter.
  static double AttenuationDb(int quality) { return 100.0 + 10.0 * (quality - 7); }

  // The table for converting `fromRate` to `toRate` (millihertz) at
  // `quality`, shared with every other holder; null when the ratio's terms or
  // the filter are too long for a table, or memory cannot be had. Not on the
  // process thread: it may design the table.
  static std::shared_ptr<const PolyphaseFilter> Shared(uint64_t fromRate, uint64_t toRate,
                                                       int quality);

  uint32_t Phases() const { return phases_; }
  uint32_t Taps() const { return taps_; }
  // Whole input frames and phases an output frame advances.
  uint32_t StepFrames() const { return stepFrames_; }
  uint32_t StepPhases() const { return stepPhases_; }
  // `Taps()` coefficients for the input frames oldest first, 32-byte aligned.
  const float* Row(uint32_t phase) const { return rows_ + static_cast<size_t>(phase) * taps_; }
  // All of it for the kernels.
  PolyphaseTable Table() const { return {rows_, phases_, taps_, stepFrames_, stepPhases_}; }

  PolyphaseFilter(uint32_t phases, uint32_t step, uint32_t taps, double cutoff, double beta);

private:
  uint32_t phases_;
  uint32_t taps_;
  uint32_t stepFrames_;
  uint32_t stepPhases_;
  std::vector<float> storage_;
  float* rows_;
};

} // namespace jcard

#endif
