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

TEST_F(JackDevices, APortNameLongerThanTheFieldIsCut) {
  DummyServer server(UniqueServerName("long"), {44100, 256, 2, 2});
  ASSERT_TRUE(server.Start()) << server.Log();
  const std::string peerName = "a_peer_client_with_a_long_name";
  jack_test::ChildProcess peer(jack_test::ProgramFolder() + "jack_peer",
                               {server.Name(), peerName, "--source", "counter", "--physical"});
  ASSERT_TRUE(peer.WaitForOutput("ready", std::chrono::seconds(20))) << peer.Output();
  jack_test::UseServer(server.Name(), "none");
  ASIO_DEVICE_INFO info{};
  ASSERT_TRUE(BASS_ASIO_GetDeviceInfo(0, &info));
  ASSERT_TRUE(BASS_ASIO_Init(0));
  const std::vector<std::string> channels = CardChannels(true);
  ASSERT_EQ(channels.size(), 3u);
  const std::string full = peerName + ":out";
  ASSERT_GT(full.size(), 31u);
  EXPECT_EQ(channels[2], full.substr(0, 31));
}

} // namespace
