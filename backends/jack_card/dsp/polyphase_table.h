// A polyphase filter's table as its kernels read it: plain data, so that a
// kernel built for another instruction set calls no function it would share
// with the rest of the card.
//
// Threads: any; the rows are immutable while a kernel reads them.
#ifndef BACKENDS_JACK_CARD_DSP_POLYPHASE_TABLE_H
#define BACKENDS_JACK_CARD_DSP_POLYPHASE_TABLE_H

#include <cstdint>

namespace jcard {

struct PolyphaseTable {
  const float* rows; // `taps` coefficients a phase, oldest input first; 32-byte aligned rows
  uint32_t phases;
  uint32_t taps;       // a multiple of 8
  uint32_t stepFrames; // whole input frames and phases an output frame advances
  uint32_t stepPhases;
};

} // namespace jcard

#endif
