/*
 * Walks the ports once and joins the entries with commas, gathering neighbouring unconnected ports
 * of one direction before choosing how to tell them.
 */
#include "server/port_report.h"

namespace jcard {

std::string PortReport(const std::vector<WiredPort>& ports) {
  constexpr size_t kShortestRun = 3;
  std::string report;
  auto add = [&report](const std::string& text) { report += (report.empty() ? "" : ", ") + text; };
  for (size_t n = 0; n < ports.size();) {
    const WiredPort& port = ports[n];
    if (!port.peer.empty()) {
      add(port.own + (port.input ? " from " : " to ") + port.peer);
      ++n;
      continue;
    }
    size_t end = n + 1;
    while (end < ports.size() && ports[end].peer.empty() && ports[end].input == port.input) ++end;
    // With n = 0 and three such ports, end is 3 and one entry covers them; two are told singly.
    if (end - n >= kShortestRun) {
      add(port.own + " to " + ports[end - 1].own + " (not connected)");
    } else {
      for (size_t k = n; k < end; ++k) add(ports[k].own + " (not connected)");
    }
    n = end;
  }
  return report.empty() ? "no port" : report;
}

} // namespace jcard
