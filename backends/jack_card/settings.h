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

#include <string>
#include <vector>

#include "dsp/resampler.h"
#include "server/wiring.h"

namespace jcard {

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

// From the given texts, each null when unset. An empty client name, an
// unknown wiring or a quality that is not 0 to 10 is described in `problems`
// (one line each) and replaced by the default.
Settings ParseSettings(const char* defaultServer, const char* servers, const char* client,
                       const char* wiring, const char* quality, std::string* problems);

// A list of port names separated by commas, spaces around each name
// dropped; empty names are kept, as places. Null or blank: none.
std::vector<std::string> ParsePortList(const char* text);

// From the environment. Problems go to standard error, each only once.
Settings ReadSettings();

} // namespace jcard

#endif
