// The card's own settings, from the environment. The module reads none; these
// belong to this library alone and are read afresh at every device probe and
// every BASS_ASIO_Init, so a host may change them between runs.
//
//   JACK_DEFAULT_SERVER  JACK's own: the default server ("default" when unset)
//   JCARD_SERVERS        further server names, separated by commas
//   JCARD_CLIENT         the client name (default "qo_asio")
//   JCARD_WIRING         physical (default), none or loopback
//   JCARD_QUALITY        the resampler's quality, 0 to 10 (default 7)
//   JCARD_INPUTS         ports that in_1, in_2 ... record from, separated by commas
//   JCARD_OUTPUTS        ports that out_1, out_2 ... play to, separated by commas;
//                        one output's several ports joined by '+'
//   JCARD_QUIET          1: no status lines (client, connections, rate), only
//                        problems and xruns
//
// Threads: any.
#ifndef BACKENDS_JACK_CARD_SETTINGS_H
#define BACKENDS_JACK_CARD_SETTINGS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/resampler.h"
#include "server/wiring.h"

namespace jcard {

// The longest names libjack takes, in bytes without the terminating zero.
// libjack bounds no server name itself: jackd2 1.9.21 overruns a buffer of
// its own, and aborts, from 265 bytes on. 255 keeps below that with room to
// spare and fits a field of 256 bytes with its zero.
constexpr size_t kMaxServerName = 255;
struct NameLimits {
  size_t server = kMaxServerName;
  size_t client = SIZE_MAX; // jack_client_name_size() - 2
  size_t port = SIZE_MAX;   // jack_port_name_size() - 2: a full name, "client:port"
};
// The limits of the libjack loaded (PipeWire's has larger ones); asks no server.
NameLimits JackNameLimits();

struct Settings {
  std::vector<std::string> servers; // the default server first; no name twice, none empty
  std::string client = "qo_asio";
  Wiring wiring = Wiring::kPhysical;
  int quality = kDefaultQuality; // the resampler's, 0 (cheapest) to 10
  // Per channel, from the first: the port to connect it to instead of the
  // wiring; empty entries (and channels past the list) follow the wiring.
  std::vector<std::string> inputPorts;
  std::vector<std::string> outputPorts;
  bool quiet = false;
};

// From the given texts, each null when unset. An empty client name, a name
// past its limit, an unknown wiring or a quality that is not 0 to 10 is
// described in `problems` (one line each) and replaced by the default; a
// further server whose name is too long is left out.
Settings ParseSettings(const char* defaultServer, const char* servers, const char* client,
                       const char* wiring, const char* quality, std::string* problems,
                       const NameLimits& limits = {});

// A list of port names separated by commas, spaces around each name
// dropped; empty names are kept, as places. Null or blank: none.
std::vector<std::string> ParsePortList(const char* text);

// The port list of `setting` ("JCARD_INPUTS") with every name longer than
// `limit` described in `problems` and emptied, so that its channel follows
// the wiring.
void BoundPortNames(const char* setting, size_t limit, std::vector<std::string>* ports,
                    std::string* problems);

// From the environment. Problems go to standard error, each only once.
Settings ReadSettings();

} // namespace jcard

#endif
