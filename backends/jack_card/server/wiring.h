// How the card connects its ports when the settings name none.
//
// Threads: any.
#ifndef BACKENDS_JACK_CARD_SERVER_WIRING_H
#define BACKENDS_JACK_CARD_SERVER_WIRING_H

namespace jcard {

enum class Wiring {
  kPhysical, // in_n from the n-th physical capture port, out_n to the n-th playback port
  kNone,     // nothing: other programs wire the ports (jack_connect)
  kLoopback  // out_n to in_n of the same client
};

} // namespace jcard

#endif
