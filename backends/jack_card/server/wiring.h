// How the card connects its ports: the wiring when the settings name no
// port, and the ports an entry of the settings names.
//
// Threads: any.
#ifndef BACKENDS_JACK_CARD_SERVER_WIRING_H
#define BACKENDS_JACK_CARD_SERVER_WIRING_H

#include <string>
#include <vector>

namespace jcard {

enum class Wiring {
  kPhysical, // in_n from the n-th physical capture port, out_n to the n-th playback port
  kNone,     // nothing: other programs wire the ports (jack_connect)
  kLoopback  // out_n to in_n of the same client
};

// The ports one entry of a port list names: "a:x+b:y" is two; none for an
// empty entry.
std::vector<std::string> SplitPeers(const std::string& entry);

} // namespace jcard

#endif
