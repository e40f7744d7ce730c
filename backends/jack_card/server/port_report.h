// The run's report of the card's ports: which port is wired to what, on one
// line of standard error. A run of three or more ports of one direction in a
// row that are not connected is told as its first and last port, so that a
// card of 64 channels each way left for a patchbay says so in one short line.
//
// Threads: any; pure.
#ifndef BACKENDS_JACK_CARD_SERVER_PORT_REPORT_H
#define BACKENDS_JACK_CARD_SERVER_PORT_REPORT_H

#include <string>
#include <vector>

namespace jcard {

struct WiredPort {
  std::string own;  // the card's port, full JACK name
  std::string peer; // what it is connected to; empty when nothing
  bool input = false;
};

// "a:in_1 from b:out, a:out_1 to a:out_64 (not connected)", or "no port".
std::string PortReport(const std::vector<WiredPort>& ports);

} // namespace jcard

#endif
