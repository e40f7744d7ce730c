// BASS_ASIO_Free failing once in StopAll: the next run, without a rescan,
// opens nothing twice, delivers and plays, and its StopAll leaves the device
// and the decoder library free; once every block is closed no decoder stream
// and no file descriptor is left. A rescan during a run, whose probe frees
// the run's device before StopAll's own free, keeps working too.
#include "decoder/decoder_control.h"
#include "hostile_host.h"
#include "kernel_counts.h"

namespace hostile_host {
namespace {

enum class Blocks { kCapture, kPlayback, kBoth };

class FailedFree : public HostileHost, public ::testing::WithParamInterface<Blocks> {
protected:
  std::vector<IOM_STREAM*> OpenBlocks() {
    std::vector<IOM_STREAM*> blocks;
    if (GetParam() != Blocks::kCapture) blocks.push_back(OpenPlayback(0, 72, shortFile));
    if (GetParam() != Blocks::kPlayback) blocks.push_back(OpenCapture(0, 71));
    return blocks;
  }

  // After the last StopAll: nothing of either library is held, and once the
  // blocks are closed no stream or descriptor is left.
  void ExpectNothingHeld(const std::vector<IOM_STREAM*>& blocks, int descriptorsBefore) {
    EXPECT_EQ(vcard_open_device(), -1) << "the device is still open after StopAll";
    EXPECT_EQ(decoder_initialised(), 0) << "the decoder library is still initialised after StopAll";
    for (IOM_STREAM* block : blocks) Close(block);
    EXPECT_EQ(decoder_open_streams(), 0);
    if (descriptorsBefore >= 0) {
      EXPECT_EQ(test_support::OpenDescriptorCount(), descriptorsBefore)
          << "file descriptors leaked";
    }
  }
};

TEST_P(FailedFree, TheNextRunWorksWithoutARescanAndLeavesNothing) {
  const int descriptors = test_support::OpenDescriptorCount();
  const std::vector<IOM_STREAM*> blocks = OpenBlocks();
  HealthRun(blocks);

  test_support::ClearJournal();
  harness_fault_set("BASS_ASIO_Free", 0, 1);
  HealthRun(blocks);
  ASSERT_TRUE(HasLine(JournalFrom(0), "BASS_ASIO_Free() = 0")) << "the fault was not taken";

  test_support::ClearJournal();
  HealthRun(blocks);
  EXPECT_FALSE(HasLine(JournalFrom(0), "BASS_ASIO_Init(0) = 0")) << Joined(JournalFrom(0));
  HealthRun(blocks);
  ExpectNothingHeld(blocks, descriptors);
}

// The rescan forgets the attached streams without halting them; the host
// closes them after StopAll and opens new blocks for the next run.
TEST_P(FailedFree, RescanDuringARunThenStopAllStillWorks) {
  const int descriptors = test_support::OpenDescriptorCount();
  const std::vector<IOM_STREAM*> forgotten = OpenBlocks();
  for (IOM_STREAM* block : forgotten) Attach(block);
  StartAll();
  test_support::ClearJournal();
  ASSERT_EQ(Driver().pfnRescanDevices(Context()), IOM_OK);
  StopAllWithin("StopAll after a rescan during the run");
  for (IOM_STREAM* block : forgotten) Close(block);

  const std::vector<IOM_STREAM*> blocks = OpenBlocks();
  HealthRun(blocks);
  EXPECT_FALSE(HasLine(JournalFrom(0), "BASS_ASIO_Init(0) = 0")) << Joined(JournalFrom(0));
  HealthRun(blocks);
  ExpectNothingHeld(blocks, descriptors);
}

INSTANTIATE_TEST_SUITE_P(Run, FailedFree,
                         ::testing::Values(Blocks::kCapture, Blocks::kPlayback, Blocks::kBoth),
                         [](const ::testing::TestParamInfo<Blocks>& info) -> std::string {
                           switch (info.param) {
                           case Blocks::kCapture:
                             return "Capture";
                           case Blocks::kPlayback:
                             return "Playback";
                           default:
                             return "CaptureAndPlayback";
                           }
                         });

} // namespace
} // namespace hostile_host
