// The virtual card's journal lines and scripted failures at the seam.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "asio_contract.h"
#include "harness/harness.h"
#include "journal.h"
#include "virtual_card/virtual_card.h"

namespace {

using test_support::JournalLines;

// Sample procedure: no allocation, no wait, no host code.
uint32_t AUDIO_CALL SilentProc(ASIO_BOOL, uint32_t, void*, uint32_t, void*) { return 0; }

// The state starts zeroed, so a field that vcard_channel_state does not fill reads as 0.
VCARD_CHANNEL_STATE State(bool input, int32_t channel) {
  VCARD_CHANNEL_STATE state{};
  vcard_channel_state(input ? 1 : 0, channel, &state);
  return state;
}

// The order in SetUp matters: vcard_reset turns the journal off and empties it, so ClearJournal
// has to follow it. Setting stepped mode comes last and leaves no line, because the vcard_ control
// calls are not journalled.
class JournalTest : public ::testing::Test {
protected:
  void SetUp() override {
    vcard_reset();
    test_support::ClearJournal();
    vcard_set_stepped(1);
  }
  void TearDown() override { vcard_reset(); }
};

TEST_F(JournalTest, EveryCallLeavesOneLineWithItsArgumentsAndResult) {
  ASIO_DEVICE_INFO device{};
  ASIO_CHANNEL_INFO channel{};
  // Only its address is used, to show a user pointer that is set as "ptr" where a missing one
  // shows as "null". Real addresses would change from run to run and could not be compared.
  int user = 0;
  BASS_ASIO_GetDeviceInfo(0, &device);
  // A refused call is journalled too, with 0 as its result.
  BASS_ASIO_GetDeviceInfo(1, nullptr);
  BASS_ASIO_Init(0);
  BASS_ASIO_ChannelGetInfo(1, 0, &channel);
  BASS_ASIO_ChannelEnable(1, 0, SilentProc, nullptr);
  BASS_ASIO_ChannelSetFormat(1, 0, 16);
  BASS_ASIO_ChannelSetRate(1, 0, 44100.0);
  BASS_ASIO_SetRate(44100.0);
  BASS_ASIO_ChannelEnable(0, 1, SilentProc, &user);
  BASS_ASIO_ChannelPause(0, 1);
  BASS_ASIO_ChannelReset(0, 1, 4);
  BASS_ASIO_ChannelSetRate(0, 1, 22050.5);
  // The channel is unsigned in this call, so the line shows 4294967295; BASS_ASIO_ChannelReset
  // below takes a signed one and shows -1.
  BASS_ASIO_ChannelGetInfo(0, 0xFFFFFFFF, &channel);
  BASS_ASIO_Start(0);
  BASS_ASIO_Stop();
  BASS_ASIO_ChannelReset(1, -1, 1);
  BASS_ASIO_Free();
  // The device is already closed, so this second free gives 0 and still leaves its line.
  BASS_ASIO_Free();

  // Whole rates are written without decimals, as 44100, while 22050.5 keeps its fraction.
  const std::vector<std::string> expected = {
      "BASS_ASIO_GetDeviceInfo(0, ptr) = 1",
      "BASS_ASIO_GetDeviceInfo(1, null) = 0",
      "BASS_ASIO_Init(0) = 1",
      "BASS_ASIO_ChannelGetInfo(1, 0, ptr) = 1",
      "BASS_ASIO_ChannelEnable(1, 0, ptr, null) = 1",
      "BASS_ASIO_ChannelSetFormat(1, 0, 16) = 1",
      "BASS_ASIO_ChannelSetRate(1, 0, 44100) = 1",
      "BASS_ASIO_SetRate(44100) = 1",
      "BASS_ASIO_ChannelEnable(0, 1, ptr, ptr) = 1",
      "BASS_ASIO_ChannelPause(0, 1) = 1",
      "BASS_ASIO_ChannelReset(0, 1, 4) = 1",
      "BASS_ASIO_ChannelSetRate(0, 1, 22050.5) = 1",
      "BASS_ASIO_ChannelGetInfo(0, 4294967295, ptr) = 0",
      "BASS_ASIO_Start(0) = 1",
      "BASS_ASIO_Stop() = 1",
      "BASS_ASIO_ChannelReset(1, -1, 1) = 1",
      "BASS_ASIO_Free() = 1",
      "BASS_ASIO_Free() = 0",
  };
  EXPECT_EQ(JournalLines(), expected);

  vcard_reset();
  EXPECT_EQ(harness_journal_count(), 0);
}

// One scripted failure, used in the order prepare, call, unchanged, call again. The function name
// is both the key for harness_fault_set and, from its eleventh character on, the name of the test,
// so it must begin with "BASS_ASIO_".
struct FaultCase {
  const char* function;
  std::function<void()> prepare; // makes the call one that would succeed
  std::function<ASIO_BOOL()> call;
  std::function<bool()> unchanged; // the failed call had no effect
  const char* line;                // its journal line
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.function; }

class FaultTest : public JournalTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, ScriptedFailureFailsOnceWithoutEffect) {
  const FaultCase& c = GetParam();
  c.prepare();
  // The script is set only after prepare, so it cannot be used up by the calls that set the scene.
  // Its numbers mean skip no calls, then fail one.
  harness_fault_set(c.function, 0, 1);
  // Drops the lines that prepare left, such as the one from BASS_ASIO_Init, so that the failed
  // call's line stands alone.
  harness_journal_clear();

  EXPECT_EQ(c.call(), 0);
  EXPECT_TRUE(c.unchanged());
  // Compared before the second call, which adds a line of its own.
  EXPECT_EQ(JournalLines(), std::vector<std::string>{c.line});
  EXPECT_EQ(c.call(), 1); // the script is used up
}

// These two are at file scope because the prepare, call and unchanged lambdas of a case share them
// without capturing anything. Prepare zeroes them, so anything a failed call wrote would show.
ASIO_DEVICE_INFO deviceInfo;
ASIO_CHANNEL_INFO channelInfo;

// ASSERT_EQ can only be used in a function that returns void, as this one and the prepare lambdas
// do.
void Open() { ASSERT_EQ(BASS_ASIO_Init(0), 1); }
void OpenWithOutput() {
  Open();
  ASSERT_EQ(BASS_ASIO_ChannelEnable(0, 0, SilentProc, nullptr), 1);
}

// Each unchanged check looks at something a successful call would have altered. For
// BASS_ASIO_SetRate, the device must still be at 44100 after 48000 was asked for; for
// BASS_ASIO_Free, device 0 must still be open.
INSTANTIATE_TEST_SUITE_P(
    Journal, FaultTest,
    ::testing::Values(
        FaultCase{"BASS_ASIO_GetDeviceInfo", [] { deviceInfo = ASIO_DEVICE_INFO{}; },
                  [] { return BASS_ASIO_GetDeviceInfo(0, &deviceInfo); },
                  [] { return deviceInfo.name == nullptr; }, "BASS_ASIO_GetDeviceInfo(0, ptr) = 0"},
        FaultCase{"BASS_ASIO_Init", [] {}, [] { return BASS_ASIO_Init(0); },
                  [] { return vcard_open_device() == -1; }, "BASS_ASIO_Init(0) = 0"},
        FaultCase{"BASS_ASIO_Free", Open, [] { return BASS_ASIO_Free(); },
                  [] { return vcard_open_device() == 0; }, "BASS_ASIO_Free() = 0"},
        FaultCase{"BASS_ASIO_ChannelGetInfo",
                  [] {
                    // The device must be open for the channel to be found. A success would then
                    // write "Input 2" for index 1, so an empty name shows that nothing was filled
                    // in.
                    Open();
                    channelInfo = ASIO_CHANNEL_INFO{};
                  },
                  [] { return BASS_ASIO_ChannelGetInfo(1, 1, &channelInfo); },
                  [] { return channelInfo.name[0] == '\0'; },
                  "BASS_ASIO_ChannelGetInfo(1, 1, ptr) = 0"},
        FaultCase{"BASS_ASIO_ChannelEnable", Open,
                  [] { return BASS_ASIO_ChannelEnable(0, 0, SilentProc, nullptr); },
                  [] { return State(false, 0).enabled == 0; },
                  "BASS_ASIO_ChannelEnable(0, 0, ptr, null) = 0"},
        FaultCase{
            "BASS_ASIO_ChannelSetFormat", Open, [] { return BASS_ASIO_ChannelSetFormat(0, 0, 16); },
            [] { return State(false, 0).format == 0; }, "BASS_ASIO_ChannelSetFormat(0, 0, 16) = 0"},
        FaultCase{
            "BASS_ASIO_ChannelSetRate", Open, [] { return BASS_ASIO_ChannelSetRate(0, 0, 48000); },
            [] { return State(false, 0).rate == 0; }, "BASS_ASIO_ChannelSetRate(0, 0, 48000) = 0"},
        FaultCase{"BASS_ASIO_SetRate", Open, [] { return BASS_ASIO_SetRate(48000); },
                  [] { return vcard_device_rate() == 44100; }, "BASS_ASIO_SetRate(48000) = 0"},
        FaultCase{"BASS_ASIO_ChannelPause", OpenWithOutput,
                  [] { return BASS_ASIO_ChannelPause(0, 0); },
                  [] { return State(false, 0).paused == 0; }, "BASS_ASIO_ChannelPause(0, 0) = 0"},
        FaultCase{"BASS_ASIO_ChannelReset", OpenWithOutput,
                  [] { return BASS_ASIO_ChannelReset(0, 0, 1); },
                  [] { return State(false, 0).enabled == 1; },
                  "BASS_ASIO_ChannelReset(0, 0, 1) = 0"},
        FaultCase{"BASS_ASIO_Start", Open, [] { return BASS_ASIO_Start(0); },
                  [] { return vcard_running() == 0; }, "BASS_ASIO_Start(0) = 0"},
        FaultCase{"BASS_ASIO_Stop",
                  [] {
                    // A stop succeeds only with a device that is open and running, so both steps
                    // are needed for the script to be the sole cause of the failure.
                    Open();
                    ASSERT_EQ(BASS_ASIO_Start(0), 1);
                  },
                  [] { return BASS_ASIO_Stop(); }, [] { return vcard_running() == 1; },
                  "BASS_ASIO_Stop() = 0"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
      return std::string(info.param.function).substr(10); // without "BASS_ASIO_"
    });

TEST_F(JournalTest, ScriptedFailureCanSkipCallsAndLastForEver) {
  // Skip one call, then fail one: the first init succeeds, the second fails and the third succeeds
  // again.
  harness_fault_set("BASS_ASIO_Init", 1, 1);
  EXPECT_EQ(BASS_ASIO_Init(0), 1);
  BASS_ASIO_Free();
  EXPECT_EQ(BASS_ASIO_Init(0), 0);
  EXPECT_EQ(BASS_ASIO_Init(0), 1);
  BASS_ASIO_Free();

  // A count of -1 never runs out, so the failures go on until the script is cleared.
  harness_fault_set("BASS_ASIO_Init", 0, -1);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(BASS_ASIO_Init(0), 0);
  vcard_reset(); // clears the script
  EXPECT_EQ(BASS_ASIO_Init(0), 1);
}

} // namespace
