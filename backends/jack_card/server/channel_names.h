// The names of a direction's channels, from the JACK ports behind them, for
// the contract's 32-byte field: a port's full name where it fits, else its
// short name (after the client's "name:"), cut to fit; a name that would
// repeat another channel's ends in "#<n>" (n from 1, the channel's number),
// so that no two channels of a direction read the same. Desktop servers name
// ports after devices, longer than the field, with the same ending
// ("...Stereo:playback_FL", "...Stereo:playback_FR").
//
// Threads: any.
#ifndef BACKENDS_JACK_CARD_SERVER_CHANNEL_NAMES_H
#define BACKENDS_JACK_CARD_SERVER_CHANNEL_NAMES_H

#include <cstddef>
#include <string>
#include <vector>

namespace jcard {

// Each name at most `room` bytes.
std::vector<std::string> ChannelNames(const std::vector<std::string>& ports, size_t room);

} // namespace jcard

#endif
