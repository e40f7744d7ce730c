// A JACK server that dies during a run: the card reports it, every call that
// waits for the procedures still returns, Init fails until a server is back,
// and a run on the restarted server works.
#include <gtest/gtest.h>

#include "asio_contract.h"
#include "card_fixture.h"
#include "dummy_server.h"
#include "stderr_capture.h"

namespace {

using jack_test::ProcLog;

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
  ASSERT_TRUE(BASS_ASIO_Init(0));
  const uint64_t before = heard.calls.load();
  ASSERT_TRUE(BASS_ASIO_ChannelEnable(1, 0, &jack_test::RecordProc, &heard));
  ASSERT_TRUE(BASS_ASIO_Start(0));
  EXPECT_TRUE(jack_test::WaitUntil([&] { return heard.calls.load() >= before + 10; }));
  EXPECT_TRUE(BASS_ASIO_Stop());
  EXPECT_TRUE(BASS_ASIO_Free());
}

} // namespace
