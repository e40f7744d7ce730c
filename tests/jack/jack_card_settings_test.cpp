// The port lists of JCARD_INPUTS and JCARD_OUTPUTS, and names held to JACK's limits.
#include <gtest/gtest.h>

#include <jack/jack.h>

#include "settings.h"

namespace {

TEST(JackCardSettings, APortListKeepsEachPlaceAndTrimsTheNames) {
  struct Case {
    const char* text;
    std::vector<std::string> ports;
  };
  const Case cases[] = {
      {nullptr, {}},
      {"", {}},
      {"  ", {}},
      {"system:capture_1", {"system:capture_1"}},
      {"a:out, b:out", {"a:out", "b:out"}},
      // An empty place leaves that channel to the wiring.
      {",b:out", {"", "b:out"}},
      {"a:out,,c:out,", {"a:out", "", "c:out", ""}},
      // Desktop names hold spaces.
      {" Built-in Audio Analog Stereo:capture_FL ,x:y",
       {"Built-in Audio Analog Stereo:capture_FL", "x:y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(unset)");
    EXPECT_EQ(jcard::ParsePortList(c.text), c.ports);
  }
}

// Each name at its limit is taken, one byte more refused with the setting
// and the limit named, and the default used.
TEST(JackCardSettings, NamesPastTheirLimitsAreToldAndReplaced) {
  jcard::NameLimits limits;
  limits.server = 12;
  limits.client = 8;
  limits.port = 10;
  const std::string server12(12, 's'), server13(13, 's'), client8(8, 'c'), client9(9, 'c');
  const std::string servers = "b," + server13 + ",c";
  struct Case {
    const char* what;
    const char* defaultServer;
    const char* servers;
    const char* client;
    std::vector<std::string> listed;
    std::string name;
    const char* told; // empty: nothing to tell
  };
  const Case cases[] = {
      {"at the limits", server12.c_str(), "b", client8.c_str(), {server12, "b"}, client8, ""},
      {"default server",
       server13.c_str(),
       "b",
       nullptr,
       {"default", "b"},
       "qo_asio",
       "JACK_DEFAULT_SERVER is 13 bytes, longer than the 12 bytes JACK takes for a server name; "
       "the default server is \"default\"\n"},
      {"further server",
       nullptr,
       servers.c_str(),
       nullptr,
       {"default", "b", "c"},
       "qo_asio",
       "JCARD_SERVERS: name 2 is 13 bytes, longer than the 12 bytes JACK takes for a server name; "
       "it is left out\n"},
      {"client",
       nullptr,
       nullptr,
       client9.c_str(),
       {"default"},
       "qo_asio",
       "JCARD_CLIENT is 9 bytes, longer than the 8 bytes JACK takes for a client name; the client "
       "is named \"qo_asio\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string problems;
    const jcard::Settings settings = jcard::ParseSettings(c.defaultServer, c.servers, c.client,
                                                          nullptr, nullptr, &problems, limits);
    EXPECT_EQ(settings.servers, c.listed);
    EXPECT_EQ(settings.client, c.name);
    EXPECT_EQ(problems, c.told);
  }

  std::vector<std::string> ports{"a:01234567", "", "a:012345678", "b:1"};
  std::string problems;
  jcard::BoundPortNames("JCARD_INPUTS", limits.port, &ports, &problems);
  EXPECT_EQ(ports, (std::vector<std::string>{"a:01234567", "", "", "b:1"}));
  EXPECT_EQ(problems, "JCARD_INPUTS: port 3 is 11 bytes, longer than the 10 bytes JACK takes for "
                      "a port name; channel 3 follows JCARD_WIRING\n");
}

// libjack's own limits, less its terminating zero and the byte more that
// jackd2 counts.
TEST(JackCardSettings, TheLimitsAreTheLoadedLibjacks) {
  const jcard::NameLimits limits = jcard::JackNameLimits();
  EXPECT_EQ(limits.client, static_cast<size_t>(jack_client_name_size() - 2));
  EXPECT_EQ(limits.port, static_cast<size_t>(jack_port_name_size() - 2));
  EXPECT_EQ(limits.server, jcard::kMaxServerName);
}

} // namespace
