// The contract's rules as the JACK card keeps them while JACK's thread runs
// the procedures: what takes effect at the next period, what waits for a
// procedure in progress, and what is safe from inside a procedure.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "asio_contract.h"
#include "card_fixture.h"
#include "dummy_server.h"

namespace {

using jack_test::ProcLog;

constexpr auto kNoCall = std::chrono::milliseconds(300); // long enough for 50 periods

class JackContract : public testing::Test {
protected:
  static void SetUpTestSuite() {
    if (jack_test::JackdPath().empty()) return;
    server_ = new jack_test::DummyServer(jack_test::UniqueServerName("contract"),
                                         jack_test::ServerSetup{});
    if (!server_->Start()) std::fprintf(stderr, "%s\n", server_->Log().c_str());
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    REQUIRE_JACKD();
    jack_test::UseServer(server_->Name(), "none");
    ASIO_DEVICE_INFO info{};
    ASSERT_TRUE(BASS_ASIO_GetDeviceInfo(0, &info));
    ASSERT_TRUE(BASS_ASIO_Init(0));
    // Input 0 counts the periods: a clock for what must not happen.
    ASSERT_TRUE(BASS_ASIO_ChannelEnable(1, 0, &jack_test::RecordProc, &clock_));
  }
  void TearDown() override { BASS_ASIO_Free(); }

  // Waits for `periods` more periods of the clock.
  void Periods(uint64_t periods) {
    const uint64_t until = clock_.calls.load() + periods;
    ASSERT_TRUE(jack_test::WaitUntil([&] { return clock_.calls.load() >= until; }));
  }

  static jack_test::DummyServer* server_;
  ProcLog clock_{1};
};

jack_test::DummyServer* JackContract::server_ = nullptr;

TEST_F(JackContract, CallsOutsideAnOpenDeviceOrChannelFail) {
  ASIO_CHANNEL_INFO info{};
  EXPECT_FALSE(BASS_ASIO_Init(0)); // one device at a time
  EXPECT_FALSE(BASS_ASIO_ChannelGetInfo(1, 2, &info));
  EXPECT_FALSE(BASS_ASIO_ChannelGetInfo(0, 0, nullptr));
  EXPECT_FALSE(BASS_ASIO_ChannelEnable(0, 2, &jack_test::PlayProc, nullptr));
  EXPECT_FALSE(BASS_ASIO_ChannelSetFormat(0, 0, 24));
  EXPECT_TRUE(BASS_ASIO_ChannelSetFormat(0, 0, ASIO_FORMAT_16BIT));
  EXPECT_FALSE(BASS_ASIO_ChannelPause(0, 0)); // not enabled
  EXPECT_FALSE(BASS_ASIO_ChannelReset(0, 2, ASIO_RESET_UNPAUSE));
  EXPECT_TRUE(BASS_ASIO_ChannelReset(0, -1, ASIO_RESET_UNPAUSE));
  for (double rate : {0.0, 8000.0, 44100.0, 192000.0, 705600.0})
    EXPECT_TRUE(BASS_ASIO_ChannelSetRate(0, 0, rate)) << rate;
  for (double rate : {-1.0, 999.0, 2000.0, 800000.0, double(NAN),
                      double(INFINITY)}) // 2,000 Hz: below a 16th of 44,100
    EXPECT_FALSE(BASS_ASIO_ChannelSetRate(0, 0, rate)) << rate;
  EXPECT_TRUE(BASS_ASIO_Start(0));
  EXPECT_FALSE(BASS_ASIO_Start(0));
  EXPECT_TRUE(BASS_ASIO_Stop());
  EXPECT_FALSE(BASS_ASIO_Stop());
  ASSERT_TRUE(BASS_ASIO_Free());
  EXPECT_FALSE(BASS_ASIO_ChannelGetInfo(1, 0, &info));
  EXPECT_FALSE(BASS_ASIO_Start(0));
  EXPECT_FALSE(BASS_ASIO_SetRate(44100));
}

TEST_F(JackContract, PauseAndUnpauseTakeEffectAtTheNextPeriod) {
  ProcLog played(0);
  jack_test::StopOnExit stopFirst; // before the logs go
  played.signal = jack_test::CounterSignal(1000000);
  ASSERT_TRUE(BASS_ASIO_ChannelEnable(0, 0, &jack_test::PlayProc, &played));
  ASSERT_TRUE(BASS_ASIO_Start(0));
  ASSERT_NO_FATAL_FAILURE(Periods(3));
  ASSERT_TRUE(BASS_ASIO_ChannelPause(0, 0));
  const uint64_t paused = played.calls.load();
  ASSERT_NO_FATAL_FAILURE(Periods(20));
  EXPECT_LE(played.calls.load(), paused + 1); // at most the period in progress
  ASSERT_TRUE(BASS_ASIO_ChannelReset(0, 0, ASIO_RESET_UNPAUSE));
  const uint64_t unpaused = played.calls.load();
  ASSERT_NO_FATAL_FAILURE(Periods(3));
  EXPECT_GE(played.calls.load(), unpaused + 2);
}

// A procedure that stays in its call until the test lets it go, and notes
// whether the call that disables it returned meanwhile.
struct Holder {
  std::atomic<bool> hold{true};
  std::atomic<bool> inside{false};
  std::atomic<bool> released{false};   // the disabling call returned
  std::atomic<bool> sawRelease{false}; // ...while this procedure still ran
  std::atomic<uint64_t> calls{0};
};

uint32_t AUDIO_CALL HoldingProc(ASIO_BOOL, uint32_t, void*, uint32_t, void* user) {
  auto* holder = static_cast<Holder*>(user);
  holder->calls.fetch_add(1);
  holder->inside.store(true);
  while (holder->hold.load() && !holder->released.load()) std::this_thread::yield();
  if (holder->released.load()) holder->sawRelease.store(true);
  holder->hold.store(false); // only the first call is held
  return 0;
}

uint32_t AUDIO_CALL SilentProc(ASIO_BOOL, uint32_t, void*, uint32_t, void*) { return 0; }

TEST_F(JackContract, DisablingOrReplacingAProcedureWaitsForItsCallAndNoneFollows) {
  struct Case {
    const char* name;
    bool (*disable)();
  };
  const Case cases[] = {
      {"reset flag 1", [] { return BASS_ASIO_ChannelReset(0, 0, ASIO_RESET_DISABLE) != 0; }},
      {"reset flag 1 of every output",
       [] { return BASS_ASIO_ChannelReset(0, -1, ASIO_RESET_DISABLE) != 0; }},
      {"enable without a procedure",
       [] { return BASS_ASIO_ChannelEnable(0, 0, nullptr, nullptr) != 0; }},
      {"enable with another procedure",
       [] { return BASS_ASIO_ChannelEnable(0, 0, &SilentProc, nullptr) != 0; }},
      {"stop", [] { return BASS_ASIO_Stop() != 0; }},
      {"free", [] { return BASS_ASIO_Free() != 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BASS_ASIO_Free();
    ASIO_DEVICE_INFO info{};
    ASSERT_TRUE(BASS_ASIO_GetDeviceInfo(0, &info));
    ASSERT_TRUE(BASS_ASIO_Init(0));
    Holder holder;
    ASSERT_TRUE(BASS_ASIO_ChannelEnable(0, 0, &HoldingProc, &holder));
    ASSERT_TRUE(BASS_ASIO_Start(0));
    ASSERT_TRUE(jack_test::WaitUntil([&] { return holder.inside.load(); }));
    std::thread disabler([&] {
      EXPECT_TRUE(c.disable());
      holder.released.store(true);
    });
    // The call must not return while the procedure runs.
    EXPECT_FALSE(jack_test::WaitUntil([&] { return holder.released.load(); }, kNoCall));
    holder.hold.store(false);
    disabler.join();
    EXPECT_FALSE(holder.sawRelease.load());
    const uint64_t calls = holder.calls.load();
    EXPECT_FALSE(jack_test::WaitUntil([&] { return holder.calls.load() != calls; }, kNoCall));
    BASS_ASIO_Stop();
  }
}

// A procedure that calls into the card from JACK's own thread; each result
// is noted as a digit.
struct Caller {
  std::atomic<int> action{0};
  std::atomic<int> result{-1};
  std::atomic<uint64_t> calls{0};
};

enum Action { kPause = 1, kStopThenStart, kFreeThenInit };

uint32_t AUDIO_CALL CallingProc(ASIO_BOOL, uint32_t channel, void*, uint32_t, void* user) {
  auto* caller = static_cast<Caller*>(user);
  caller->calls.fetch_add(1);
  switch (caller->action.exchange(0)) {
  case kPause:
    caller->result.store(BASS_ASIO_ChannelPause(0, channel));
    break;
  case kStopThenStart: {
    const int stopped = BASS_ASIO_Stop();
    caller->result.store(10 * stopped + BASS_ASIO_Start(0));
    break;
  }
  case kFreeThenInit: {
    const int freed = BASS_ASIO_Free();
    caller->result.store(10 * freed + BASS_ASIO_Init(0));
    break;
  }
  default:
    break;
  }
  return 0;
}

// Stop and Free there end the calls at once; what needs the server (Start,
// Init) is refused, and the client a Free let go is closed by the next call
// from another thread.
TEST_F(JackContract, CallsFromInsideAProcedureNeverWait) {
  Caller caller;
  ASSERT_TRUE(BASS_ASIO_ChannelEnable(0, 0, &CallingProc, &caller));
  ASSERT_TRUE(BASS_ASIO_Start(0));
  auto act = [&](int action) {
    caller.result.store(-1);
    caller.action.store(action);
    EXPECT_TRUE(jack_test::WaitUntil([&] { return caller.result.load() != -1; }));
    return caller.result.load();
  };
  EXPECT_EQ(act(kPause), 1);
  ASSERT_TRUE(BASS_ASIO_ChannelReset(0, 0, ASIO_RESET_UNPAUSE));

  EXPECT_EQ(act(kStopThenStart), 10);
  uint64_t calls = caller.calls.load();
  EXPECT_FALSE(jack_test::WaitUntil([&] { return caller.calls.load() != calls; }, kNoCall));
  ASSERT_TRUE(BASS_ASIO_Start(0)); // from here it resumes
  ASSERT_TRUE(jack_test::WaitUntil([&] { return caller.calls.load() > calls; }));

  EXPECT_EQ(act(kFreeThenInit), 10);
  calls = caller.calls.load();
  EXPECT_FALSE(jack_test::WaitUntil([&] { return caller.calls.load() != calls; }, kNoCall));
  EXPECT_FALSE(BASS_ASIO_Start(0));
  ASIO_DEVICE_INFO info{};
  ASSERT_TRUE(BASS_ASIO_GetDeviceInfo(0, &info));
  ASSERT_TRUE(BASS_ASIO_Init(0));
  ASSERT_TRUE(BASS_ASIO_ChannelEnable(0, 0, &CallingProc, &caller));
  ASSERT_TRUE(BASS_ASIO_Start(0));
  EXPECT_TRUE(jack_test::WaitUntil([&] { return caller.calls.load() > calls; }));
}

} // namespace
