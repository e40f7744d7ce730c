// A running stream closed while the ASIO library refuses to disable (or, for
// playback, pause) its channel: the library goes on calling the channel's procedure, so what that
// call reaches must outlive the stream. The close still returns, the host
// hears nothing more of the block, the card's further periods touch no freed
// memory (ASan), and after StopAll the next run works on the same channel.
#include "hostile_host.h"

namespace hostile_host {
namespace {

enum class Kind { kCapture, kPlayback };

class FailedDisable : public HostileHost, public ::testing::WithParamInterface<Kind> {
protected:
  static constexpr int32_t kChannel = 0;

  bool Input() const { return GetParam() == Kind::kCapture; }

  VCARD_CHANNEL_STATE Channel() const {
    VCARD_CHANNEL_STATE state{};
    vcard_channel_state(Input() ? 1 : 0, kChannel, &state);
    return state;
  }

  IOM_STREAM* OpenRunning(uint32_t user) {
    IOM_STREAM* block =
        Input() ? OpenCapture(kChannel, user) : OpenPlayback(kChannel, user, longFile);
    Attach(block);
    StartAll();
    if (!Input()) {
      EXPECT_EQ(block->pfnPlay(block, 1), IOM_OK);
    }
    // Playing or delivering: the card calls the stream's procedure.
    EXPECT_TRUE(WaitUntil([&] { return Channel().calls >= 3; })) << "the channel never ran";
    return block;
  }
};

TEST_P(FailedDisable, CloseOfARunningStreamWhoseChannelStaysEnabled) {
  IOM_STREAM* block = OpenRunning(91);

  harness_fault_set("BASS_ASIO_ChannelReset", 0, -1);
  // The play's end pauses the channel: refused too, the card goes on calling.
  if (!Input()) harness_fault_set("BASS_ASIO_ChannelPause", 0, -1);
  CloseAndLog(block);
  const VCARD_CHANNEL_STATE after = Channel();
  ASSERT_TRUE(after.enabled) << "the fault was not taken";
  EXPECT_TRUE(WaitUntil([&] { return Channel().calls >= after.calls + 10; }))
      << "the card stopped calling the channel";
  EXPECT_EQ(Log().Late(91), 0u) << "a callback reached the closed block";
  harness_fault_clear_all();
  StopAllWithin();

  IOM_STREAM* next = Input() ? OpenCapture(kChannel, 92) : OpenPlayback(kChannel, 92, shortFile);
  HealthRun({next});
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailedDisable, ::testing::Values(Kind::kCapture, Kind::kPlayback),
                         [](const ::testing::TestParamInfo<Kind>& info) -> std::string {
                           return info.param == Kind::kCapture ? "Capture" : "Playback";
                         });

} // namespace
} // namespace hostile_host
