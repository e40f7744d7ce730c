// A stream left behind by a rescan during a run. The rescan empties the
// active set without halting the streams in it and frees the run's device, so
// StopAll never reaches them. Closing such a stream later, in a run where
// another stream holds a channel with the same number, must leave that
// stream's channel enabled and served.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <iom/iom.h>

#include "host_fixture.h"
#include "virtual_card/virtual_card.h"
#include "wait_until.h"
#include "wav_file.h"

namespace {

constexpr int16_t kChannel = 0;
constexpr int32_t kPlayback = 1;

struct Case {
  const char* name;
  int32_t kind;
  bool stalePlays; // the stale stream is in a play when the rescan comes
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"Capture", IOM_STREAM_CAPTURE, false},
    {"PlaybackIdle", kPlayback, false},
    {"PlaybackInAPlay", kPlayback, true},
};

using test_support::WaitUntil;

class StaleStream : public test_support::HostFixture, public ::testing::WithParamInterface<Case> {
protected:
  static inline std::string sound;

  // Long enough that no play in the test reaches its end.
  static void SetUpTestSuite() {
    sound = test_support::TempPath("stale_stream.wav");
    ASSERT_TRUE(test_support::WriteWav16(sound, 44100, 1, std::vector<int16_t>(44100, 1000)));
  }
  static void TearDownTestSuite() { std::remove(sound.c_str()); }

  void SetUp() override {
    ASSERT_TRUE(test_support::TheHost().module.Loaded()) << test_support::TheHost().module.Error();
    vcard_reset();
    Stepped();
    ASSERT_EQ(Driver().pfnRescanDevices(Context()), IOM_OK);
  }

  static bool Playback() { return GetParam().kind != IOM_STREAM_CAPTURE; }

  IOM_STREAM* Open() {
    IOM_STREAM* block = NewBlock(GetParam().kind);
    block->channel = kChannel;
    OpenStream(block);
    if (Playback()) {
      EXPECT_EQ(block->pfnSetSource(block, sound.c_str()), IOM_OK);
    }
    return block;
  }

  static VCARD_CHANNEL_STATE Channel() {
    VCARD_CHANNEL_STATE state{};
    vcard_channel_state(Playback() ? 0 : 1, kChannel, &state);
    return state;
  }

  static void PlayUntilServed(IOM_STREAM* block) {
    ASSERT_EQ(block->pfnPlay(block, 1), IOM_OK);
    ASSERT_TRUE(WaitUntil([] { return Channel().enabled != 0 && Channel().paused == 0; }));
  }
};

TEST_P(StaleStream, ClosingItLeavesTheChannelOfTheNextRunAlone) {
  IOM_STREAM* stale = Open();
  Attach(stale);
  StartAll();
  if (GetParam().stalePlays) {
    ASSERT_NO_FATAL_FAILURE(PlayUntilServed(stale));
  }
  Step(1);
  ASSERT_EQ(Driver().pfnRescanDevices(Context()), IOM_OK);
  StopAll();

  IOM_STREAM* fresh = Open();
  Attach(fresh);
  StartAll();
  if (Playback()) {
    ASSERT_NO_FATAL_FAILURE(PlayUntilServed(fresh));
  }
  Step(1);
  ASSERT_EQ(Channel().enabled, 1) << "the next run's stream holds the channel";

  Close(stale);
  EXPECT_EQ(stale->moduleStream, nullptr);
  const VCARD_CHANNEL_STATE after = Channel();
  EXPECT_EQ(after.enabled, 1) << "the stale stream disabled another stream's channel";
  EXPECT_EQ(after.paused, 0) << "the stale stream paused another stream's channel";
  Step(4);
  const VCARD_CHANNEL_STATE served = Channel();
  EXPECT_EQ(served.calls, after.calls + 4);
  if (Playback()) {
    EXPECT_GT(served.bytesReturned, after.bytesReturned) << "the next run's play goes on";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StaleStream, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

} // namespace
