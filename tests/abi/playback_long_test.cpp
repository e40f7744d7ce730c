// The ten-minute limit of a play: a play whose data never runs out ends with a
// report after 600,000 ms, and the next play starts again at byte 0. Takes ten
// minutes; labelled "long" and left out of the default run.
#include "playback_fixture.h"

namespace playback_test {
namespace {

TEST_F(PlaybackTest, APlayEndsAfterTenMinutesAlthoughDataRemains) {
  SetSource(pattern);
  Run();
  StartRecording();
  const auto begun = Clock::now();
  PlayPart(2); // the stepped clock asks for no more: the data never runs out
  ASSERT_TRUE(WaitReports(1, std::chrono::minutes(12)));
  EXPECT_GE(Clock::now() - begun, std::chrono::seconds(599));
  EXPECT_TRUE(Reports()[0].channelPaused);
  EXPECT_LT(Recorded().size(), pattern.bytes.size());

  StartRecording();
  PlayToEnd();
  EXPECT_TRUE(IsPlayOf(Recorded(), pattern.bytes));
}

} // namespace
} // namespace playback_test
