// The JACK card's devices and channels as JACK reports them: every server
// that answers is a device, its physical ports are the channels.
#include <gtest/gtest.h>

#include <jack/jack.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "asio_contract.h"
#include "card_fixture.h"
#include "child_process.h"
#include "dummy_server.h"

namespace {

using jack_test::DummyServer;
using jack_test::UniqueServerName;

// The physical ports of a server as a client of the test sees them.
std::vector<std::string> PhysicalPorts(const std::string& server, bool capture) {
  std::vector<std::string> names;
  jack_status_t status{};
  jack_client_t* client = jack_client_open(
      "iomtest_lister", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
      server.c_str());
  if (client == nullptr) return names;
  const char** ports =
      jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                     JackPortIsPhysical | (capture ? JackPortIsOutput : JackPortIsInput));
  for (const char** port = ports; port != nullptr && *port != nullptr; ++port)
    names.emplace_back(*port);
  jack_free(ports);
  jack_client_close(client);
  return names;
}

std::vector<std::string> CardChannels(bool input) {
  std::vector<std::string> names;
  ASIO_CHANNEL_INFO info{};
  for (uint32_t channel = 0; BASS_ASIO_ChannelGetInfo(input, channel, &info); ++channel)
    names.emplace_back(info.name);
  return names;
}

class JackDevices : public testing::Test {
protected:
  void SetUp() override { REQUIRE_JACKD(); }
  void TearDown() override {
    BASS_ASIO_Free();
    unsetenv("JCARD_SERVERS");
  }
};

TEST_F(JackDevices, WithNoServerThereIsNoDeviceAndInitFails) {
  jack_test::UseServer(UniqueServerName("absent"), "none");
  ASIO_DEVICE_INFO info{};
  EXPECT_FALSE(BASS_ASIO_GetDeviceInfo(0, &info));
  EXPECT_FALSE(BASS_ASIO_GetDeviceInfo(1, &info));
  EXPECT_FALSE(BASS_ASIO_Init(0));
  ASIO_CHANNEL_INFO channel{};
  EXPECT_FALSE(BASS_ASIO_ChannelGetInfo(1, 0, &channel));
  EXPECT_FALSE(BASS_ASIO_Start(0));
  EXPECT_FALSE(BASS_ASIO_Stop());
  EXPECT_FALSE(BASS_ASIO_Free());
}

TEST_F(JackDevices, EveryServerThatAnswersIsADeviceWithItsPhysicalPorts) {
  DummyServer first(UniqueServerName("first"), {44100, 256, 3, 4});
  DummyServer second(UniqueServerName("second"), {48000, 256, 1, 1});
  ASSERT_TRUE(first.Start()) << first.Log();
  ASSERT_TRUE(second.Start()) << second.Log();
  jack_test::UseServer(first.Name(), "none");
  const std::string servers = UniqueServerName("absent") + "," + second.Name() + "," + first.Name();
  setenv("JCARD_SERVERS", servers.c_str(), 1);

  ASIO_DEVICE_INFO info{};
  ASSERT_TRUE(BASS_ASIO_GetDeviceInfo(0, &info));
  const char* firstName = info.name;
  EXPECT_STREQ(info.name, ("JACK (" + first.Name() + ")").c_str());
  EXPECT_STREQ(info.driver, "jack");
  ASSERT_TRUE(BASS_ASIO_GetDeviceInfo(1, &info));
  EXPECT_STREQ(info.name, ("JACK (" + second.Name() + ")").c_str());
  EXPECT_FALSE(BASS_ASIO_GetDeviceInfo(2, &info));

  ASSERT_TRUE(BASS_ASIO_Init(0));
  EXPECT_EQ(CardChannels(true), PhysicalPorts(first.Name(), true));
  EXPECT_EQ(CardChannels(false), PhysicalPorts(first.Name(), false));
  EXPECT_EQ(CardChannels(true).size(), 3u);
  EXPECT_EQ(CardChannels(false).size(), 4u);
  EXPECT_TRUE(BASS_ASIO_SetRate(44100));
  EXPECT_FALSE(BASS_ASIO_SetRate(48000));
  EXPECT_FALSE(BASS_ASIO_Init(1)); // one device at a time
  ASSERT_TRUE(BASS_ASIO_Free());

  ASSERT_TRUE(BASS_ASIO_Init(1));
  EXPECT_EQ(CardChannels(true), PhysicalPorts(second.Name(), true));
  EXPECT_EQ(CardChannels(false).size(), 1u);
  EXPECT_TRUE(BASS_ASIO_SetRate(48000));
  EXPECT_FALSE(BASS_ASIO_SetRate(44100));
  ASSERT_TRUE(BASS_ASIO_Free());

  // A server that goes away leaves the list at the next listing; the name
  // handed out before stays readable.
  second.Stop();
  ASSERT_TRUE(BASS_ASIO_GetDeviceInfo(0, &info));
  EXPECT_STREQ(info.name, ("JACK (" + first.Name() + ")").c_str());
  EXPECT_FALSE(BASS_ASIO_GetDeviceInfo(1, &info));
  EXPECT_EQ(std::string(firstName), "JACK (" + first.Name() + ")");
}

// Desktop servers name ports after devices, longer than the 32-byte field and
// alike at the start: each channel gets a name that fits and no other
// channel of the direction has.
TEST_F(JackDevices, LongPortNamesGiveDistinctChannelNamesThatFit) {
  DummyServer server(UniqueServerName("long"), {44100, 256, 2, 2});
  ASSERT_TRUE(server.Start()) << server.Log();
  jack_test::ChildProcess stereo(jack_test::ProgramFolder() + "jack_peer",
                                 {server.Name(), "Built-in Audio Analog Stereo", "--source",
                                  "counter", "--physical", "--out", "capture_FL,capture_FR"});
  ASSERT_TRUE(stereo.WaitForOutput("ready", std::chrono::seconds(20))) << stereo.Output();
  jack_test::ChildProcess other(jack_test::ProgramFolder() + "jack_peer",
                                {server.Name(), "USB Audio Interface Multichannel", "--source",
                                 "counter", "--physical", "--out", "capture_FL"});
  ASSERT_TRUE(other.WaitForOutput("ready", std::chrono::seconds(20))) << other.Output();
  jack_test::UseServer(server.Name(), "none");
  ASIO_DEVICE_INFO info{};
  ASSERT_TRUE(BASS_ASIO_GetDeviceInfo(0, &info));
  ASSERT_TRUE(BASS_ASIO_Init(0));
  const std::vector<std::string> ports = PhysicalPorts(server.Name(), true);
  ASSERT_EQ(ports.size(), 5u);
  // The full name where it fits, else the port's own name; a repeat ends in
  // the channel's number.
  std::vector<std::string> expected;
  for (size_t n = 0; n < ports.size(); ++n) {
    const std::string& port = ports[n];
    if (port.size() <= 31) {
      expected.push_back(port);
    } else if (port.find("capture_FR") != std::string::npos) {
      expected.push_back("capture_FR");
    } else {
      expected.push_back("capture_FL#" + std::to_string(n + 1));
    }
  }
  EXPECT_EQ(CardChannels(true), expected);
  ASSERT_TRUE(BASS_ASIO_Free());
}

} // namespace
