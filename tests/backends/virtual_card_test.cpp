// The virtual card's clock and channels at the seam: which procedures run,
// when, with how many bytes, and what the contract calls wait for.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "asio_contract.h"
#include "virtual_card/virtual_card.h"
#include "wait_until.h"

namespace {

// Drives a simulated ASIO device through the BASS_ASIO calls and the vcard_ controls, and checks
// what its channel procedures are given. In stepped mode a test enables channels, starts the
// device and calls vcard_step, whose result is the number of periods completed, so calls and bytes
// can be compared exactly. The CardRealTime tests let the clock run by itself and wait with a
// deadline. ProbeProc records into the Probe passed as its user pointer, while BlockingProc holds
// a call open through a Gate. Device state is shared by the whole process, so each test begins
// with vcard_reset, directly or through CardTest.
constexpr uint32_t kDefaultBytes = 256 * 2;

// What one channel's procedure saw. Written on the clock thread; the test reads
// it only after vcard_step or BASS_ASIO_Stop returned, which orders the two.
struct Probe {
  Probe(bool input, uint32_t channel) : input(input), channel(channel) {}

  bool input;
  uint32_t channel;
  int calls = 0;
  std::vector<uint32_t> lengths;
  std::vector<uint8_t> bytes; // inputs: what arrived; outputs: what was written
  // The default is larger than any length used here, so an output fills its whole buffer unless a
  // test lowers this.
  uint32_t fill = 0xFFFFFFFF; // outputs: bytes to write and return, at most the length
  // Each probe starts from the same state, so runs repeat exactly; two outputs with different
  // fills write different bytes from the second period on.
  uint32_t noise = 1;         // outputs: state of the written bytes
  std::function<void()> onFirstCall;
  // Shared by several probes to record the order of calls across channels; null records nothing.
  std::vector<std::pair<bool, uint32_t>>* order = nullptr;
};

// An input's bytes are copied and 0 is returned; an output gets generated bytes, keeps a copy and
// returns how many it wrote.
uint32_t AUDIO_CALL ProbeProc(ASIO_BOOL input, uint32_t channel, void* buffer, uint32_t length,
                              void* user) {
  // Test procedure: allocates to keep what it saw, which a real-time one must not.
  Probe* probe = static_cast<Probe*>(user);
  ++probe->calls;
  probe->lengths.push_back(length);
  if (probe->order != nullptr) probe->order->emplace_back(input != 0, channel);
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  uint32_t result = 0;
  if (input != 0) {
    probe->bytes.insert(probe->bytes.end(), bytes, bytes + length);
  } else {
    result = probe->fill < length ? probe->fill : length;
    for (uint32_t n = 0; n < result; ++n) {
      // Unsigned arithmetic wraps, and the byte comes from bits 16 to 23 because the low bits of
      // such a generator repeat quickly. From state 1 the next state is 0x41C67EA6, so the first
      // byte is 0xC6.
      probe->noise = probe->noise * 1103515245u + 12345u;
      bytes[n] = static_cast<uint8_t>(probe->noise >> 16);
    }
    probe->bytes.insert(probe->bytes.end(), bytes, bytes + result);
  }
  // Runs after the last use of the buffer, since the action may stop or free the device that
  // called.
  if (probe->calls == 1 && probe->onFirstCall) probe->onFirstCall();
  return result;
}

// The probe's address becomes the user pointer, so the probe must stay in place as long as the
// channel can be called.
bool Enable(Probe* probe) {
  return BASS_ASIO_ChannelEnable(probe->input ? 1 : 0, probe->channel, ProbeProc, probe) != 0;
}

VCARD_CHANNEL_STATE State(bool input, int32_t channel) {
  // Starts as zeros, which is what the caller sees in any field the card leaves unwritten.
  VCARD_CHANNEL_STATE state{};
  vcard_channel_state(input ? 1 : 0, channel, &state);
  return state;
}

// Waits on a state that another thread brings about, for at most ten seconds.
bool WaitFor(const std::function<bool()>& done) {
  return test_support::WaitUntil(done, std::chrono::seconds(10));
}

VCARD_DEVICE_CONFIG Device(const char* name, int32_t inputs, int32_t outputs) {
  // Fields not set here stay zero, so a device fails to open or has a stuck clock only when a test
  // sets initFails or clockNeverStarts.
  VCARD_DEVICE_CONFIG config{};
  config.name = name;
  config.inputs = inputs;
  config.outputs = outputs;
  return config;
}

// The default device, open and in stepped mode.
class CardTest : public ::testing::Test {
protected:
  void SetUp() override {
    vcard_reset();
    // Must follow the reset: the CardRealTime tests call vcard_reset and then expect a clock that
    // runs by itself.
    vcard_set_stepped(1);
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without an open
    // device.
    ASSERT_EQ(BASS_ASIO_Init(0), 1);
  }
  // A test's probes are destroyed before this runs; the stepped clock makes no calls between
  // steps, so none reaches a dead probe.
  void TearDown() override { vcard_reset(); }
};

TEST_F(CardTest, APeriodCallsEachEnabledUnpausedChannelOnceOutputsFirst) {
  std::vector<std::pair<bool, uint32_t>> order;
  Probe out0{false, 0}, out1{false, 1}, in0{true, 0}, in1{true, 1};
  // Input 0 is never enabled and output 1 is paused below, which covers both reasons for a channel
  // to be skipped.
  for (Probe* probe : {&out0, &out1, &in1}) {
    probe->order = &order;
    ASSERT_TRUE(Enable(probe));
  }
  BASS_ASIO_ChannelPause(0, 1);
  ASSERT_EQ(BASS_ASIO_Start(0), 1);

  EXPECT_EQ(vcard_step(3), 3);

  EXPECT_EQ(vcard_periods_run(), 3u);
  // Starting with 0 takes the default buffer: 256 frames of two bytes, so 512 bytes a call.
  EXPECT_EQ(out0.lengths, std::vector<uint32_t>(3, kDefaultBytes));
  EXPECT_EQ(in1.lengths, std::vector<uint32_t>(3, kDefaultBytes));
  EXPECT_EQ(out1.calls, 0);
  EXPECT_EQ(in0.calls, 0);
  const std::vector<std::pair<bool, uint32_t>> period = {{false, 0}, {true, 1}};
  std::vector<std::pair<bool, uint32_t>> expected;
  for (int n = 0; n < 3; ++n) expected.insert(expected.end(), period.begin(), period.end());
  EXPECT_EQ(order, expected);
  const VCARD_CHANNEL_STATE state = State(false, 0);
  EXPECT_EQ(state.calls, 3u);
  EXPECT_EQ(state.bytesAsked, 3u * kDefaultBytes);
  EXPECT_EQ(state.bytesReturned, 3u * kDefaultBytes);
}

TEST_F(CardTest, PausedChannelIsSkippedUntilResetFourUnpausesIt) {
  Probe out0{false, 0};
  ASSERT_TRUE(Enable(&out0));
  ASSERT_EQ(BASS_ASIO_ChannelPause(0, 0), 1);
  ASSERT_EQ(BASS_ASIO_Start(0), 1);
  EXPECT_EQ(vcard_step(2), 2);
  EXPECT_EQ(out0.calls, 0);
  EXPECT_EQ(State(false, 0).paused, 1);

  ASSERT_EQ(BASS_ASIO_ChannelReset(0, 0, ASIO_RESET_UNPAUSE), 1);
  EXPECT_EQ(vcard_step(2), 2);
  // The two periods spent paused are not made up: four have run, two of them with a call.
  EXPECT_EQ(out0.calls, 2);
  EXPECT_EQ(State(false, 0).paused, 0);
  EXPECT_EQ(State(false, 0).enabled, 1);
}

TEST_F(CardTest, ADisabledOrReplacedProcedureIsNotCalledAgain) {
  Probe first{false, 0}, second{false, 0};
  ASSERT_TRUE(Enable(&first));
  ASSERT_EQ(BASS_ASIO_Start(0), 1);
  vcard_step(1);
  // Enabling a channel again while the device runs replaces its procedure from the next period,
  // with no stop needed.
  ASSERT_TRUE(Enable(&second));
  vcard_step(2);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 2);
  EXPECT_EQ(State(false, 0).calls, 2u); // counted from the last enable

  ASSERT_EQ(BASS_ASIO_ChannelReset(0, 0, ASIO_RESET_DISABLE), 1);
  vcard_step(2);
  EXPECT_EQ(second.calls, 2);
  EXPECT_EQ(State(false, 0).enabled, 0);
  EXPECT_EQ(BASS_ASIO_ChannelPause(0, 0), 0); // only an enabled channel pauses
}

// A procedure that blocks until the test releases it.
struct Gate {
  // Guards entered and released; exited is atomic because the ending thread reads it without this
  // lock.
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
  std::atomic<bool> exited{false};
};

uint32_t AUDIO_CALL BlockingProc(ASIO_BOOL, uint32_t, void*, uint32_t, void* user) {
  // Test procedure: waits on purpose, to hold a call open.
  Gate* gate = static_cast<Gate*>(user);
  std::unique_lock<std::mutex> lock(gate->mutex);
  gate->entered = true;
  gate->changed.notify_all();
  // Waiting gives up the mutex, which lets the test thread set released while this call is still
  // open.
  gate->changed.wait(lock, [gate] { return gate->released; });
  // Set as the last step before returning, so an ending call that came back too early would still
  // read false.
  gate->exited = true;
  return 0;
}

struct EndingCase {
  const char* name;
  std::function<void()> end;      // what ends the channel's calls
  std::function<bool()> underway; // true once the call has taken effect inside
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EndingCase; without it a failing case is printed as raw bytes.
void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class EndingTest : public CardTest, public ::testing::WithParamInterface<EndingCase> {};

// The call must not return while the procedure is still running, and after it
// returns the procedure never runs again.
TEST_P(EndingTest, ReturnsOnlyAfterTheRunningCallEndedAndNothingRunsAfter) {
  Gate gate;
  ASSERT_EQ(BASS_ASIO_ChannelEnable(1, 1, BlockingProc, &gate), 1);
  ASSERT_EQ(BASS_ASIO_Start(0), 1);
  std::thread stepper([] { vcard_step(1); });
  {
    std::unique_lock<std::mutex> lock(gate.mutex);
    // The predicate also covers a procedure that entered, and notified, before this wait began.
    ASSERT_TRUE(
        gate.changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate.entered; }));
  }
  std::atomic<bool> returned{false};
  std::atomic<bool> exitedFirst{false};
  std::thread ender([&] {
    GetParam().end();
    // Read at once on the ending thread. After the joins below exited is true in any case and
    // would prove nothing about the order.
    exitedFirst = gate.exited.load();
    returned = true;
  });
  // Without this wait the next check could pass merely because the ending thread had not begun.
  // Once underway holds, the call has taken effect and only the blocked procedure keeps it from
  // returning.
  EXPECT_TRUE(WaitFor(GetParam().underway));
  EXPECT_FALSE(returned.load());
  {
    // Changing released under the mutex keeps the wake-up from falling between the procedure's
    // test of it and its wait.
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.released = true;
    gate.changed.notify_all();
  }
  ender.join();
  stepper.join();
  EXPECT_TRUE(exitedFirst.load());

  // Both threads are joined, so no lock is needed. As released stays true, an unwanted call would
  // set entered again and return instead of hanging the test.
  gate.entered = false;
  vcard_step(3);
  EXPECT_FALSE(gate.entered);
}

// The first three cases end one channel while the device runs on, the last two end the clock
// itself, so each predicate reads the state its own call changes. The final lambda supplies test
// names, which must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Card, EndingTest,
    ::testing::Values(
        EndingCase{"ResetDisable", [] { BASS_ASIO_ChannelReset(1, 1, ASIO_RESET_DISABLE); },
                   [] { return State(true, 1).enabled == 0; }},
        EndingCase{"ResetAllChannels", [] { BASS_ASIO_ChannelReset(1, -1, ASIO_RESET_DISABLE); },
                   [] { return State(true, 1).enabled == 0; }},
        EndingCase{"EnableWithoutProcedure",
                   [] { BASS_ASIO_ChannelEnable(1, 1, nullptr, nullptr); },
                   [] { return State(true, 1).enabled == 0; }},
        EndingCase{"Stop", [] { BASS_ASIO_Stop(); }, [] { return vcard_running() == 0; }},
        EndingCase{"Free", [] { BASS_ASIO_Free(); }, [] { return vcard_open_device() == -1; }}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

struct InsideCase {
  const char* name;
  std::function<void()> action; // made by output 0's procedure in its first call
  // A period cut short by a stop or free is not counted.
  int32_t periodsRun;           // of the three asked
  int outputCalls;
  int inputCalls;
};

void PrintTo(const InsideCase& c, std::ostream* out) { *out << c.name; }

class InsideTest : public CardTest, public ::testing::WithParamInterface<InsideCase> {};

// Calls made from inside a procedure on the clock thread take effect at once
// and do not wait for the clock thread (which would never come back).
TEST_P(InsideTest, TakesEffectWithoutDeadlock) {
  // Outputs run before inputs within a period, so an action in output 0's first call can already
  // show on input 0 in that same period.
  Probe out0{false, 0}, in0{true, 0};
  out0.onFirstCall = GetParam().action;
  ASSERT_TRUE(Enable(&out0));
  ASSERT_TRUE(Enable(&in0));
  ASSERT_EQ(BASS_ASIO_Start(0), 1);

  EXPECT_EQ(vcard_step(3), GetParam().periodsRun);
  EXPECT_EQ(out0.calls, GetParam().outputCalls);
  EXPECT_EQ(in0.calls, GetParam().inputCalls);
}

// An output that disables or pauses itself has had its one call, while the input gets all three.
// Disabling the input from the output leaves it none, not even in period one. Stop and Free
// abandon the first period: one output call, no input call and 0 periods reported.
INSTANTIATE_TEST_SUITE_P(
    Card, InsideTest,
    ::testing::Values(InsideCase{"DisableItself",
                                 [] { BASS_ASIO_ChannelReset(0, 0, ASIO_RESET_DISABLE); }, 3, 1, 3},
                      InsideCase{"DisableALaterChannel",
                                 [] { BASS_ASIO_ChannelReset(1, 0, ASIO_RESET_DISABLE); }, 3, 3, 0},
                      InsideCase{"PauseItself", [] { BASS_ASIO_ChannelPause(0, 0); }, 3, 1, 3},
                      InsideCase{"Stop", [] { BASS_ASIO_Stop(); }, 0, 1, 0},
                      InsideCase{"Free", [] { BASS_ASIO_Free(); }, 0, 1, 0}),
    [](const ::testing::TestParamInfo<InsideCase>& info) { return std::string(info.param.name); });

TEST_F(CardTest, DeviceStoppedFromInsideAProcedureStartsAgain) {
  Probe out0{false, 0};
  out0.onFirstCall = [] { BASS_ASIO_Stop(); };
  ASSERT_TRUE(Enable(&out0));
  ASSERT_EQ(BASS_ASIO_Start(0), 1);
  EXPECT_EQ(vcard_step(1), 0);
  EXPECT_EQ(vcard_running(), 0);

  ASSERT_EQ(BASS_ASIO_Start(0), 1);
  EXPECT_EQ(vcard_step(2), 2);
  // One call in the period that was cut short plus two after the restart. The stop is not
  // repeated, because onFirstCall fires only when calls is 1.
  EXPECT_EQ(out0.calls, 3);
}

TEST_F(CardTest, StoppedDeviceKeepsItsChannelsAndResumes) {
  Probe in0{true, 0};
  ASSERT_TRUE(Enable(&in0));
  ASSERT_EQ(BASS_ASIO_Start(0), 1);
  EXPECT_EQ(BASS_ASIO_Start(0), 0); // already started
  vcard_step(2);
  ASSERT_EQ(BASS_ASIO_Stop(), 1);
  EXPECT_EQ(BASS_ASIO_Stop(), 0);
  EXPECT_EQ(vcard_step(1), 0);
  ASSERT_EQ(BASS_ASIO_Start(0), 1);
  vcard_step(1);
  // Two calls before the stop, none while stopped and one after the restart, without enabling the
  // channel again.
  EXPECT_EQ(in0.calls, 3);
}

struct RateCase {
  double deviceRate;
  double channelRate; // 0: left at the device's rate
  uint32_t buffer;
  int periods;
  // Equals buffer * periods * channel rate / device rate; the table picks periods that make this a
  // whole number.
  uint64_t frames;             // asked in all
  // The exact share of one period when it is whole, otherwise the whole numbers on either side of
  // it.
  std::vector<uint32_t> sizes; // frames a single call may ask
};

void PrintTo(const RateCase& c, std::ostream* out) {
  *out << "device " << c.deviceRate << " Hz, channel " << c.channelRate << " Hz, buffer "
       << c.buffer;
}

class RateTest : public CardTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RateTest, ChannelIsAskedForItsOwnRatesWorthExactly) {
  const RateCase& c = GetParam();
  Probe out0{false, 0}, in1{true, 1};
  ASSERT_TRUE(Enable(&out0));
  ASSERT_TRUE(Enable(&in1));
  ASSERT_EQ(BASS_ASIO_SetRate(c.deviceRate), 1);
  if (c.channelRate != 0) {
    ASSERT_EQ(BASS_ASIO_ChannelSetRate(0, 0, c.channelRate), 1);
    ASSERT_EQ(BASS_ASIO_ChannelSetRate(1, 1, c.channelRate), 1);
  }
  ASSERT_EQ(BASS_ASIO_Start(c.buffer), 1);
  ASSERT_EQ(vcard_step(c.periods), c.periods);

  for (const Probe* probe : {&out0, &in1}) {
    uint64_t bytes = 0;
    for (uint32_t length : probe->lengths) {
      bytes += length;
      // Lengths are in bytes and sizes in frames of two bytes. A single call may be rounded either
      // way.
      EXPECT_NE(std::find(c.sizes.begin(), c.sizes.end(), length / 2), c.sizes.end()) << length;
    }
    EXPECT_EQ(probe->calls, c.periods);
    // The total must match exactly, so fractions have to be carried from period to period;
    // rounding each one separately would drift.
    EXPECT_EQ(bytes, 2 * c.frames);
  }
}

// 256 frames at 48,000 Hz last as long as 235.2 at 44,100 Hz, so calls ask for 235 or 236 and 480
// periods give 112,896. Likewise 255 frames at half the rate are 127.5, or 510 after four periods.
INSTANTIATE_TEST_SUITE_P(
    Card, RateTest,
    ::testing::Values(RateCase{44100, 0, 256, 10, 2560, {256}},
                      RateCase{44100, 44100, 100, 10, 1000, {100}},
                      // 278.64 frames a period; after 441 periods exactly 122,880.
                      RateCase{44100, 48000, 256, 441, 122880, {278, 279}},
                      RateCase{48000, 44100, 256, 480, 112896, {235, 236}},
                      RateCase{44100, 22050, 255, 4, 510, {127, 128}},
                      RateCase{8000, 96000, 64, 3, 2304, {768}}));

TEST_F(CardTest, SetRateRetimesTheDeviceAndRejectsNonsense) {
  EXPECT_EQ(vcard_device_rate(), 44100);
  EXPECT_EQ(BASS_ASIO_SetRate(48000), 1);
  EXPECT_EQ(vcard_device_rate(), 48000);
  for (double bad : {0.0, -44100.0, 10.0, 1e9}) {
    EXPECT_EQ(BASS_ASIO_SetRate(bad), 0) << bad;
    // Zero is replaced by -1 here because 0 is how a channel's state shows that it follows the
    // device's rate.
    EXPECT_EQ(BASS_ASIO_ChannelSetRate(0, 0, bad == 0 ? -1 : bad), 0) << bad;
  }
  // A refused rate leaves the earlier one in force.
  EXPECT_EQ(vcard_device_rate(), 48000);
  EXPECT_EQ(BASS_ASIO_ChannelSetRate(0, 0, 22050), 1);
  EXPECT_EQ(State(false, 0).rate, 22050);
  EXPECT_EQ(BASS_ASIO_ChannelReset(0, 0, 16), 1); // flag 16: back to the device's rate
  EXPECT_EQ(State(false, 0).rate, 0);
}

TEST_F(CardTest, FormatIsSixteenBitOnly) {
  EXPECT_EQ(State(true, 0).format, 0);
  EXPECT_EQ(BASS_ASIO_ChannelSetFormat(1, 0, ASIO_FORMAT_16BIT), 1);
  EXPECT_EQ(State(true, 0).format, 16);
  EXPECT_EQ(BASS_ASIO_ChannelSetFormat(1, 0, 24), 0);
  EXPECT_EQ(State(true, 0).format, 16);
}

TEST_F(CardTest, LoopbackCarriesEachPeriodsOutputBytesUnchanged) {
  // Only one device can be open, so the one SetUp opened has to go first. The new one has an input
  // more than it has outputs, leaving input 2 with nothing to carry.
  ASSERT_EQ(BASS_ASIO_Free(), 1);
  vcard_clear_devices();
  VCARD_DEVICE_CONFIG config = Device("Loop", 3, 2);
  ASSERT_EQ(vcard_add_device(&config), 0);
  ASSERT_EQ(BASS_ASIO_Init(0), 1);
  Probe out0{false, 0}, out1{false, 1}, in0{true, 0}, in1{true, 1}, in2{true, 2};
  out1.fill = 100; // the rest of each buffer is silence
  for (Probe* probe : {&out0, &out1, &in0, &in1, &in2}) ASSERT_TRUE(Enable(probe));
  ASSERT_EQ(BASS_ASIO_Start(0), 1);
  ASSERT_EQ(vcard_step(5), 5);

  // Equality from the first byte on shows that an input receives the output of its own period, not
  // of the one before.
  EXPECT_EQ(in0.bytes, out0.bytes);
  std::vector<uint8_t> expected;
  // out1.bytes holds only the 100 bytes written per period, so each slice is padded with 412 zeros
  // to the full 512.
  for (int period = 0; period < 5; ++period) {
    expected.insert(expected.end(), out1.bytes.begin() + 100 * period,
                    out1.bytes.begin() + 100 * (period + 1));
    expected.resize(expected.size() + kDefaultBytes - 100, 0);
  }
  EXPECT_EQ(in1.bytes, expected);
  EXPECT_EQ(in2.bytes, std::vector<uint8_t>(5 * kDefaultBytes, 0)); // no output 2
  EXPECT_EQ(State(false, 1).bytesReturned, 500u);

  // A paused output sends silence.
  BASS_ASIO_ChannelPause(0, 0);
  // Dropped so that the comparison covers the paused period alone.
  in0.bytes.clear();
  vcard_step(1);
  EXPECT_EQ(in0.bytes, std::vector<uint8_t>(kDefaultBytes, 0));
}

TEST_F(CardTest, SteppedClockRunsOnlyWhatIsAsked) {
  Probe out0{false, 0};
  ASSERT_TRUE(Enable(&out0));
  EXPECT_EQ(vcard_step(1), 0); // not started
  // Set before the start, which picks it up through its 0 argument: 64 frames make the 128 bytes
  // expected below.
  vcard_set_default_buffer(64);
  ASSERT_EQ(BASS_ASIO_Start(0), 1);
  EXPECT_EQ(vcard_step(0), 0);
  EXPECT_EQ(vcard_step(7), 7);
  EXPECT_EQ(vcard_step(1), 1);
  EXPECT_EQ(out0.lengths, std::vector<uint32_t>(8, 128u));

  // Steps from several threads add up.
  std::thread a([] { vcard_step(5); });
  std::thread b([] { vcard_step(5); });
  a.join();
  b.join();
  // Eight calls from the single steps plus five from each thread.
  EXPECT_EQ(out0.calls, 18);
  EXPECT_EQ(vcard_periods_run(), 18u);
}

TEST_F(CardTest, StartAcceptsBufferLengthsUpToTheLimit) {
  EXPECT_EQ(BASS_ASIO_Start(8193), 0);
  // Works only because the refused start left the device stopped; a second start of a running
  // device returns 0.
  EXPECT_EQ(BASS_ASIO_Start(8192), 1);
}

// Globals, as this procedure is given no user pointer, and atomic, as the clock thread writes
// while the test thread reads.
std::atomic<int> realTimeCalls{0};
std::atomic<bool> stopped{false};
std::atomic<bool> calledAfterStop{false};

uint32_t AUDIO_CALL RealTimeProc(ASIO_BOOL, uint32_t, void*, uint32_t length, void*) {
  // Sample procedure: no allocation, no wait, no host code.
  if (stopped) calledAfterStop = true;
  ++realTimeCalls;
  return length;
}

TEST(CardRealTime, ClockKeepsTimeAndStopsForGood) {
  vcard_reset();
  // Cleared here because globals keep their values when the test is repeated in one process.
  realTimeCalls = 0;
  stopped = false;
  calledAfterStop = false;
  ASSERT_EQ(BASS_ASIO_Init(0), 1);
  ASSERT_EQ(BASS_ASIO_ChannelEnable(0, 0, RealTimeProc, nullptr), 1);
  // 441 frames at 44,100 Hz: a period every 10 ms.
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(BASS_ASIO_Start(441), 1);
  EXPECT_EQ(vcard_step(1), 0); // real time: steps do nothing
  ASSERT_TRUE(WaitFor([] { return realTimeCalls >= 30; }));
  const auto elapsed = std::chrono::steady_clock::now() - begin;
  // Periods are never early: the 30th is due 300 ms after the start.
  EXPECT_GE(elapsed, std::chrono::milliseconds(299));

  ASSERT_EQ(BASS_ASIO_Stop(), 1);
  // Set only once the stop has returned, so a call that reads true began after it.
  stopped = true;
  const uint64_t calls = State(false, 0).calls;
  EXPECT_EQ(static_cast<uint64_t>(realTimeCalls.load()), calls);
  EXPECT_EQ(vcard_periods_run(), calls);
  vcard_reset();
  // Checked after the reset, so a late call during the reset counts as well.
  EXPECT_FALSE(calledAfterStop.load());
}

TEST(CardRealTime, SwitchingToSteppedHoldsTheClock) {
  vcard_reset();
  ASSERT_EQ(BASS_ASIO_Init(0), 1);
  ASSERT_EQ(BASS_ASIO_Start(64), 1);
  ASSERT_TRUE(WaitFor([] { return vcard_periods_run() >= 3; }));
  vcard_set_stepped(1);
  // Read after the switch; the exact comparison below fails if the clock still adds a period of
  // its own.
  const uint64_t held = vcard_periods_run();
  EXPECT_EQ(vcard_step(4), 4);
  EXPECT_EQ(vcard_periods_run(), held + 4);
  vcard_set_stepped(0);
  // The steps account for four of these eight periods, so the clock must run at least four more by
  // itself.
  ASSERT_TRUE(WaitFor([&] { return vcard_periods_run() >= held + 8; }));
  vcard_reset();
}

TEST(CardDevice, ClockThatNeverStartsRunsNoPeriod) {
  vcard_reset();
  vcard_clear_devices();
  VCARD_DEVICE_CONFIG config = Device("Stuck", 1, 1);
  config.clockNeverStarts = 1;
  ASSERT_EQ(vcard_add_device(&config), 0);
  vcard_set_stepped(1);
  ASSERT_EQ(BASS_ASIO_Init(0), 1);
  Probe out0{false, 0};
  ASSERT_TRUE(Enable(&out0));
  EXPECT_EQ(BASS_ASIO_Start(0), 1);
  EXPECT_EQ(vcard_running(), 1);
  // The start succeeds and the device reports running, yet a step has to come back with 0 and not
  // wait for periods that never come.
  EXPECT_EQ(vcard_step(3), 0);
  EXPECT_EQ(BASS_ASIO_Stop(), 1);
  EXPECT_EQ(out0.calls, 0);
  EXPECT_EQ(vcard_periods_run(), 0u);
  vcard_reset();
}

TEST(CardDevice, OneDeviceOpensAtATime) {
  vcard_reset();
  vcard_clear_devices();
  VCARD_DEVICE_CONFIG a = Device("A", 1, 1), b = Device("B", 1, 1), broken = Device("C", 1, 1);
  broken.initFails = 1;
  // Devices are numbered in the order added: A is 0, B is 1, the failing one is 2, and 3 does not
  // exist.
  vcard_add_device(&a);
  vcard_add_device(&b);
  vcard_add_device(&broken);
  EXPECT_EQ(vcard_open_device(), -1);
  EXPECT_EQ(BASS_ASIO_Free(), 0);
  EXPECT_EQ(BASS_ASIO_Init(-1), 0);
  EXPECT_EQ(BASS_ASIO_Init(3), 0);
  EXPECT_EQ(BASS_ASIO_Init(2), 0);
  // A failed open leaves no device open, so the next one can succeed.
  EXPECT_EQ(vcard_open_device(), -1);
  EXPECT_EQ(BASS_ASIO_Init(1), 1);
  EXPECT_EQ(BASS_ASIO_Init(0), 0);
  // Opening the device that is already open is refused too.
  EXPECT_EQ(BASS_ASIO_Init(1), 0);
  EXPECT_EQ(vcard_open_device(), 1);
  EXPECT_EQ(BASS_ASIO_Free(), 1);
  EXPECT_EQ(BASS_ASIO_Init(0), 1);
  EXPECT_EQ(vcard_open_device(), 0);
  vcard_reset();
  EXPECT_EQ(vcard_open_device(), -1);
}

TEST(CardDevice, ChannelCallsNeedAnOpenDeviceAndAKnownChannel) {
  vcard_reset();
  Probe probe{false, 0};
  ASIO_CHANNEL_INFO info{};
  // Each entry makes one call on an output channel, so the same numbers can be tried on all of
  // them, first without a device and then with one.
  const std::vector<std::pair<const char*, std::function<ASIO_BOOL(uint32_t)>>> calls = {
      {"GetInfo", [&](uint32_t ch) { return BASS_ASIO_ChannelGetInfo(0, ch, &info); }},
      {"Enable", [&](uint32_t ch) { return BASS_ASIO_ChannelEnable(0, ch, ProbeProc, &probe); }},
      {"SetFormat", [](uint32_t ch) { return BASS_ASIO_ChannelSetFormat(0, ch, 16); }},
      {"SetRate", [](uint32_t ch) { return BASS_ASIO_ChannelSetRate(0, ch, 44100); }},
      {"Reset", [](uint32_t ch) { return BASS_ASIO_ChannelReset(0, static_cast<int32_t>(ch), 4); }},
  };
  for (const auto& call : calls) EXPECT_EQ(call.second(0), 0) << call.first << " with no device";
  EXPECT_EQ(BASS_ASIO_SetRate(44100), 0);
  EXPECT_EQ(BASS_ASIO_Start(0), 0);
  EXPECT_EQ(BASS_ASIO_Stop(), 0);
  ASSERT_EQ(BASS_ASIO_Init(0), 1);
  for (const auto& call : calls) {
    EXPECT_EQ(call.second(2), 0) << call.first << " channel 2";
    // Becomes -2 when cast for the reset call; -1 is avoided because there it addresses all
    // channels.
    EXPECT_EQ(call.second(0xFFFFFFFE), 0) << call.first << " channel -2";
    EXPECT_EQ(call.second(0), 1) << call.first << " channel 0";
  }
  EXPECT_EQ(BASS_ASIO_ChannelGetInfo(0, 0, nullptr), 0);
  vcard_reset();
}

} // namespace
