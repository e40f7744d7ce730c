// The run's one-line report of the card's ports and their connections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/port_report.h"

namespace {

// An empty peer stands for a port without a connection. The last field is the direction: false
// here, which the report words as "to" the peer.
jcard::WiredPort Out(int n, const std::string& peer = "") {
  return {"qo_asio:out_" + std::to_string(n), peer, false};
}
// True marks an input, so its connection reads "from" the peer.
jcard::WiredPort In(int n, const std::string& peer = "") {
  return {"qo_asio:in_" + std::to_string(n), peer, true};
}

TEST(JackPortReport, NamesEachConnectionAndShortensRunsOfUnconnectedPorts) {
  struct Case {
    const char* what;
    std::vector<jcard::WiredPort> ports;
    const char* report;
  };
  // All 128 ports are unconnected and adjacent, yet two ranges are expected: a run also ends where
  // outputs give way to inputs.
  std::vector<jcard::WiredPort> many;
  for (int n = 1; n <= 64; ++n) many.push_back(Out(n));
  for (int n = 1; n <= 64; ++n) many.push_back(In(n));
  // A range needs at least three ports: out_1 to out_3 shorten, while out_5, alone after the
  // connected out_4, is written out.
  const Case cases[] = {
      {"none", {}, "no port"},
      {"connected both ways",
       {Out(1, "system:playback_1"), In(1, "peer:out")},
       "qo_asio:out_1 to system:playback_1, qo_asio:in_1 from peer:out"},
      {"two unconnected stay whole",
       {Out(1), Out(2)},
       "qo_asio:out_1 (not connected), qo_asio:out_2 (not connected)"},
      {"three in a row are a range",
       {Out(1), Out(2), Out(3), In(1, "peer:out")},
       "qo_asio:out_1 to qo_asio:out_3 (not connected), qo_asio:in_1 from peer:out"},
      {"a connection splits the runs",
       {Out(1), Out(2), Out(3), Out(4, "x:y"), Out(5)},
       "qo_asio:out_1 to qo_asio:out_3 (not connected), qo_asio:out_4 to x:y, "
       "qo_asio:out_5 (not connected)"},
      {"64 each way left for a patchbay", many,
       "qo_asio:out_1 to qo_asio:out_64 (not connected), "
       "qo_asio:in_1 to qo_asio:in_64 (not connected)"},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch, so the trace tells which case failed.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(jcard::PortReport(c.ports), c.report);
  }
}

} // namespace
