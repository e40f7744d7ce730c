// A JACK server that dies or freezes during a run: the card reports it, every
// call that waits for the procedures still returns (a frozen server's within
// the card's bound), Init fails until a server answers, and a run on the
// restarted or thawed server works.
#include <gtest/gtest.h>

#include <chrono>

#include "asio_contract.h"
#include "card_fixture.h"
#include "dummy_server.h"
#include "stderr_capture.h"

namespace {

using jack_test::ProcLog;

// The device opens again and its input channel is called, as in a new run.
void ExpectServedAgain(ProcLog& heard) {
  ASSERT_TRUE(BASS_ASIO_Init(0));
  const uint64_t before = heard.calls.load();
  ASSERT_TRUE(BASS_ASIO_ChannelEnable(1, 0, &jack_test::RecordProc, &heard));
  ASSERT_TRUE(BASS_ASIO_Start(0));
  EXPECT_TRUE(jack_test::WaitUntil([&] { return heard.calls.load() >= before + 10; }));
  EXPECT_TRUE(BASS_ASIO_Stop());
  EXPECT_TRUE(BASS_ASIO_Free());
}

TEST(JackServerLoss, ARunOutlivesItsServerAndTheNextServerServesAgain) {
  REQUIRE_JACKD();
  jack_test::DummyServer server(jack_test::UniqueServerName("loss"), jack_test::ServerSetup{});
  ASSERT_TRUE(server.Start()) << server.Log();
  jack_test::UseServer(server.Name(), "loopback");
  ASIO_DEVICE_INFO info{};
  ASSERT_TRUE(BASS_ASIO_GetDeviceInfo(0, &info));
  ASSERT_TRUE(BASS_ASIO_Init(0));
  ProcLog played(0), heard(30 * 44100);
  jack_test::StopOnExit stopFirst; // before the logs go
  played.signal = jack_test::CounterSignal(30 * 44100);
  ASSERT_TRUE(BASS_ASIO_ChannelEnable(0, 0, &jack_test::PlayProc, &played));
  ASSERT_TRUE(BASS_ASIO_ChannelEnable(1, 0, &jack_test::RecordProc, &heard));
  ASSERT_TRUE(BASS_ASIO_Start(0));
  ASSERT_TRUE(jack_test::WaitUntil([&] { return heard.calls.load() >= 10; }));

  {
    jack_test::StderrCapture errors;
    server.Kill();
    EXPECT_TRUE(jack_test::WaitUntil([&] {
      return errors.Text().find("\" shut the client down: ") != std::string::npos;
    })) << errors.Text();
    // What the module's StopAll calls, in its order.
    EXPECT_TRUE(BASS_ASIO_Stop());
    EXPECT_TRUE(BASS_ASIO_ChannelReset(1, 0, ASIO_RESET_DISABLE));
    EXPECT_TRUE(BASS_ASIO_Free());
    EXPECT_FALSE(BASS_ASIO_GetDeviceInfo(0, &info));
    EXPECT_FALSE(BASS_ASIO_Init(0));
  }

  // The same name again: it also gives the killed server's place back.
  ASSERT_TRUE(server.Start()) << server.Log();
  ASSERT_TRUE(BASS_ASIO_GetDeviceInfo(0, &info));
  ExpectServedAgain(heard);
}

// A killed server that no test starts again gives its place in JACK's
// registry back as it goes, so that killing tests cannot fill the eight.
TEST(JackServerLoss, AKilledServerGivesItsRegistryPlaceBack) {
  REQUIRE_JACKD();
  const std::string name = jack_test::UniqueServerName("place");
  {
    jack_test::DummyServer server(name, jack_test::ServerSetup{});
    ASSERT_TRUE(server.Start()) << server.Log();
    server.Kill();
    EXPECT_TRUE(jack_test::RegistryHolds(name));
  }
  EXPECT_FALSE(jack_test::RegistryHolds(name));
}

// The card's bound on a call that waits on the server, and room for a slow
// machine around it.
constexpr auto kBound = std::chrono::seconds(2);
constexpr auto kSlack = std::chrono::seconds(8);

template <typename Call> bool ReturnsWithin(std::chrono::seconds limit, Call call) {
  const auto start = std::chrono::steady_clock::now();
  const bool result = call();
  EXPECT_LT(std::chrono::steady_clock::now() - start, limit);
  return result;
}

TEST(JackServerLoss, AFrozenServerIsGivenUpWithinTheBoundAndServesOnceThawed) {
  REQUIRE_JACKD();
  jack_test::DummyServer server(jack_test::UniqueServerName("frozen"), jack_test::ServerSetup{});
  ASSERT_TRUE(server.Start()) << server.Log();
  jack_test::UseServer(server.Name(), "loopback");
  ASIO_DEVICE_INFO info{};
  ASSERT_TRUE(BASS_ASIO_GetDeviceInfo(0, &info));
  ASSERT_TRUE(BASS_ASIO_Init(0));
  ProcLog heard(30 * 44100);
  jack_test::StopOnExit stopFirst; // before the log goes
  ASSERT_TRUE(BASS_ASIO_ChannelEnable(1, 0, &jack_test::RecordProc, &heard));
  ASSERT_TRUE(BASS_ASIO_Start(0));
  ASSERT_TRUE(jack_test::WaitUntil([&] { return heard.calls.load() >= 10; }));

  {
    jack_test::StderrCapture errors;
    server.Freeze();
    // What the module's StopAll calls, in its order, then a device list.
    EXPECT_TRUE(ReturnsWithin(kBound + kSlack, [] { return BASS_ASIO_Stop() != 0; }));
    EXPECT_TRUE(ReturnsWithin(
        kSlack, [] { return BASS_ASIO_ChannelReset(1, 0, ASIO_RESET_DISABLE) != 0; }));
    EXPECT_TRUE(ReturnsWithin(kSlack, [] { return BASS_ASIO_Free() != 0; }));
    EXPECT_FALSE(
        ReturnsWithin(kBound + kSlack, [&] { return BASS_ASIO_GetDeviceInfo(0, &info) != 0; }));
    EXPECT_FALSE(ReturnsWithin(kSlack, [] { return BASS_ASIO_Init(0) != 0; }));
    EXPECT_TRUE(jack_test::WaitUntil([&] {
      return errors.Text().find("did not answer jack_deactivate within") != std::string::npos;
    })) << errors.Text();
  }

  server.Thaw();
  EXPECT_TRUE(jack_test::WaitUntil([&] { return BASS_ASIO_GetDeviceInfo(0, &info) != 0; },
                                   std::chrono::seconds(5)));
  ExpectServedAgain(heard);
}

} // namespace
