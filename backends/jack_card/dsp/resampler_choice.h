// Which converter serves a pair of rates: the card's polyphase filter where
// it can, speexdsp for any other pair.
//
// Threads: outside the process callback (it allocates).
#ifndef BACKENDS_JACK_CARD_DSP_RESAMPLER_CHOICE_H
#define BACKENDS_JACK_CARD_DSP_RESAMPLER_CHOICE_H

#include <cstdint>
#include <memory>

#include "dsp/resampler.h"

namespace jcard {

// Rates in millihertz; quality 0 (cheapest) to 10. Null when neither
// converter can convert between them or memory cannot be had.
std::unique_ptr<Resampler> CreateResampler(uint64_t fromRate, uint64_t toRate, int quality);

} // namespace jcard

#endif
