// A playback stream under requests that race its worker: waiting plays, halts,
// repeated starts, path changes, a host that calls back in from its report,
// and a stream closed while its channel still runs.
#include <atomic>
#include <cstdlib>

#include "decoder/decoder_control.h"
#include "playback_fixture.h"

namespace playback_test {
namespace {

using test_support::ClearJournal;
using test_support::JournalLines;

// Joins a host thread that must have finished within the bound. One that is
// stuck in the module cannot be joined or left behind safely: end the program.
void JoinFinished(std::thread& host, const std::atomic<bool>& returned, const char* what) {
  if (!WaitUntil([&] { return returned.load(); })) {
    ADD_FAILURE() << what << " never returned";
    std::fflush(nullptr);
    std::abort();
  }
  host.join();
}

// Steps the clock until a host thread waiting for a play has returned, then
// joins it: only the end of that play lets it go.
void StepAndJoin(std::thread& host, const std::atomic<bool>& returned, const char* what) {
  WaitUntil([&] {
    if (returned.load()) return true;
    vcard_step(1);
    return false;
  });
  JoinFinished(host, returned, what);
}

size_t PeriodBytes(const VCARD_CHANNEL_STATE& state) {
  return state.calls == 0 ? 0 : static_cast<size_t>(state.bytesAsked / state.calls);
}

TEST_F(PlaybackTest, WaitingPlayDuringAPlayReturnsOnlyWhenItsOwnPlayHasEnded) {
  SetSource(pattern);
  Run();
  StartRecording();
  PlayPart(3);
  const size_t interrupted = Recorded().size();
  ASSERT_GT(interrupted, 0u);

  std::atomic<bool> returned{false};
  std::atomic<size_t> recordedAtReturn{0};
  std::thread host([&] {
    block.pfnPlay(&block, 0);
    recordedAtReturn = Recorded().size();
    returned = true;
  });
  ASSERT_TRUE(WaitReports(1)) << "the interrupted play is reported";
  ASSERT_TRUE(WaitUnpaused()) << "its own play begins";
  EXPECT_FALSE(returned.load()) << "returned with the play it interrupted";
  ASSERT_TRUE(StepUntil([&] { return returned.load(); }));
  host.join();
  EXPECT_GE(recordedAtReturn.load(), interrupted + pattern.bytes.size());
  ASSERT_TRUE(WaitReports(2));
}

// A waiting pfnPlay whose play another pfnPlay interrupts returns once its own
// play has ended, while the play that interrupted it still runs: the clock is
// not stepped until it has returned. The parameter is the later call's noWait;
// a later call that waits returns with the end of its own play.
class PlaybackInterruptedWaitTest : public PlaybackTest,
                                    public ::testing::WithParamInterface<int32_t> {};

TEST_P(PlaybackInterruptedWaitTest, WaitingPlayReturnsWithItsOwnInterruptedPlay) {
  const int32_t laterNoWait = GetParam();
  SetSource(pattern);
  Run();
  StartRecording();
  std::atomic<bool> firstReturned{false};
  std::thread first([&] {
    block.pfnPlay(&block, 0);
    firstReturned = true;
  });
  EXPECT_TRUE(WaitUnpaused()) << "the first play begins";

  std::atomic<bool> laterReturned{false};
  std::atomic<size_t> recordedAtLaterReturn{0};
  std::thread later([&] {
    block.pfnPlay(&block, laterNoWait);
    recordedAtLaterReturn = Recorded().size();
    laterReturned = true;
  });
  EXPECT_TRUE(WaitReports(1)) << "the interrupted play is reported";
  EXPECT_TRUE(WaitUnpaused()) << "the later play begins";
  const size_t beforeLaterPlay = Recorded().size();
  EXPECT_TRUE(WaitUntil([&] { return firstReturned.load(); }))
      << "the first pfnPlay waits for the play that interrupted its own";
  EXPECT_EQ(ReportCount(), 1u) << "the later play has not ended";
  if (laterNoWait == 0) {
    EXPECT_FALSE(laterReturned.load()) << "the later pfnPlay returned before its play ended";
  }

  StepAndJoin(first, firstReturned, "the first pfnPlay");
  StepAndJoin(later, laterReturned, "the later pfnPlay");
  EXPECT_TRUE(StepUntil([&] { return ReportCount() >= 2; })) << "the later play ends";
  if (laterNoWait == 0) {
    EXPECT_GE(recordedAtLaterReturn.load(), beforeLaterPlay + pattern.bytes.size());
  }
}

INSTANTIATE_TEST_SUITE_P(LaterCall, PlaybackInterruptedWaitTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return info.param == 0 ? "Waits" : "DoesNotWait";
                         });

TEST_F(PlaybackTest, WaitingPlayRacingHaltAlwaysReturnsAndIsReportedOnce) {
  SetSource(pattern);
  size_t plays = 0;
  for (int round = 0; round < 45; ++round) {
    SCOPED_TRACE(round);
    const int variant =
        round % 3; // 0: halt at once, 1: halt once it plays, 2: halt a play it interrupts
    Run();
    if (variant == 2) {
      PlayPart(1);
      ++plays;
    }
    std::atomic<bool> returned{false};
    std::thread host([&] {
      block.pfnPlay(&block, 0);
      returned = true;
    });
    ++plays;
    if (variant == 1) {
      EXPECT_TRUE(WaitUnpaused());
    }
    Driver().pfnStopAll(Context(), 0);
    JoinFinished(host, returned, "a waiting pfnPlay");
    EXPECT_TRUE(WaitReports(plays));
  }
  EXPECT_EQ(ReportCount(), plays) << "one report for every play";
}

TEST_F(PlaybackTest, RepeatedStartNeverPairsANewCallbackWithAnOldUserValue) {
  SetSource(pattern);
  block.userData = 1;
  Run();
  std::atomic<int> mismatches{0};
  SetHook([&](const Report& report) {
    if ((report.callback == 0) != (report.user == 1)) ++mismatches;
  });
  std::atomic<bool> returned{false};
  std::thread player([&] {
    for (int i = 0; i < 400; ++i) block.pfnPlay(&block, 1);
    returned = true;
  });
  for (int i = 0; i < 400; ++i) {
    const bool second = i % 2 == 0;
    block.eventCallback = second ? EventB : EventA;
    block.userData = second ? 2 : 1;
    Driver().pfnStartAll(Context(), 0);
  }
  JoinFinished(player, returned, "the player");
  Driver().pfnStopAll(Context(), 0);
  EXPECT_GT(ReportCount(), 0u);
  EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(PlaybackTest, SetSourceWhileTheWorkerReopensNeverTearsThePath) {
  SetSource(pattern);
  Run();
  const std::string first = test_support::TempPath(std::string(200, 'a') + ".wav");
  const std::string second = test_support::TempPath(std::string(40, 'b') + ".wav");
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(block.pfnSetSource(&block, (i % 2 == 0 ? first : second).c_str()), IOM_OK);
  }
  Driver().pfnStopAll(Context(), 0);
  size_t opens = 0;
  for (const std::string& line : JournalLines("BASS_StreamCreateFile(")) {
    const size_t begin = line.find('"') + 1;
    const std::string path = line.substr(begin, line.find("\", ", begin) - begin);
    EXPECT_TRUE(path == pattern.path || path == first || path == second) << line;
    ++opens;
  }
  EXPECT_GT(opens, 1u);
}

TEST_F(PlaybackTest, WaitingPlayFromTheReportDoesNotWaitAndIsServedNext) {
  SetSource(pattern);
  Run();
  ASSERT_NO_FATAL_FAILURE(
      StopAndRunInTheReport([&] { block.pfnPlay(&block, 0); }, "the worker waits for itself"));
  StartRecording();
  ASSERT_TRUE(StepUntil([&] { return ReportCount() >= 2; })) << "the play asked for is served";
  EXPECT_TRUE(IsPlayOf(Recorded(), pattern.bytes));
}

// A close from inside the stream's own report ends the stream: no report
// after it, and the card's calls for the channel, which stays enabled, no
// longer reach the stream.
TEST_F(PlaybackTest, CloseFromTheReportEndsTheStream) {
  SetSource(pattern);
  Run();
  ASSERT_NO_FATAL_FAILURE(StopAndRunInTheReport(
      [&] {
        // Pending when the close comes: not served, not reported.
        ASSERT_EQ(block.pfnPlay(&block, 1), IOM_OK);
        Driver().pfnCloseStream(Context(), &block);
      },
      "the close waits for its own worker"));
  EXPECT_EQ(block.moduleStream, nullptr);
  // The worker destroys the stream, and with it the decoder stream, as it ends.
  ASSERT_TRUE(WaitUntil([] { return decoder_open_streams() == 0; })) << "the stream lives on";
  const VCARD_CHANNEL_STATE closed = Channel();
  EXPECT_EQ(closed.enabled, 1);
  EXPECT_EQ(vcard_step(5), 5);
  EXPECT_EQ(Channel().bytesReturned, closed.bytesReturned) << "a period reached the stream";
  EXPECT_EQ(ReportCount(), 1u) << "a report came after the close";
}

TEST_F(PlaybackTest, StopAllFromTheReportEndsTheWorkerWithoutWaitingForItself) {
  SetSource(pattern);
  Run();
  ASSERT_NO_FATAL_FAILURE(StopAndRunInTheReport([&] { Driver().pfnStopAll(Context(), 0); },
                                                "Halt waits for its own worker"));
  // The next run collects the old worker and plays as usual.
  Run();
  StartRecording();
  PlayToEnd();
  EXPECT_TRUE(IsPlayOf(Recorded(), pattern.bytes));
}

TEST_F(PlaybackTest, RequestsUnderARunningClockNeverHoldUpTheFeed) {
  vcard_set_stepped(0);
  SetSource(pattern);
  Run();
  for (int i = 0; i < 150; ++i) {
    ASSERT_EQ(block.pfnPlay(&block, 1), IOM_OK);
    if (i % 3 == 0) {
      ASSERT_EQ(block.pfnSetSource(&block, (i % 2 == 0 ? patternB : pattern).path.c_str()), IOM_OK);
    } else if (i % 3 == 1) {
      ASSERT_EQ(block.pfnStop(&block), IOM_OK);
    }
  }
  // With the clock running, a waiting play ends with the data.
  std::atomic<bool> returned{false};
  std::thread host([&] {
    block.pfnPlay(&block, 0);
    returned = true;
  });
  JoinFinished(host, returned, "a waiting pfnPlay");
  const uint64_t periods = vcard_periods_run();
  EXPECT_TRUE(WaitUntil([&] { return vcard_periods_run() > periods + 5; })) << "the clock stalled";
}

// Closed before StopAll: the close makes no library call and cuts its
// procedure off the channel, so the clock never calls into the destroyed
// object (ASan watches) and the channel gives only silence.
class PlaybackCloseTest : public PlaybackTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PlaybackCloseTest, CloseBeforeStopAllCutsTheStreamOffItsChannel) {
  const bool stepped = GetParam();
  vcard_set_stepped(stepped ? 1 : 0);
  SetSource(pattern);
  Run();
  ASSERT_EQ(block.pfnPlay(&block, 1), IOM_OK);
  ASSERT_TRUE(WaitUnpaused());
  if (stepped) {
    ASSERT_EQ(vcard_step(2), 2);
  } else {
    ASSERT_TRUE(WaitUntil([&] { return Channel().calls >= 2; }));
  }
  ASSERT_GT(PeriodBytes(Channel()), 0u);
  ClearJournal();
  Driver().pfnCloseStream(Context(), &block);
  EXPECT_EQ(block.moduleStream, nullptr);
  EXPECT_EQ(ReportCount(), 1u) << "the play in progress is reported";
  EXPECT_TRUE(JournalLines("BASS_ASIO_ChannelReset(0, 0, 1)").empty());
  const VCARD_CHANNEL_STATE closed = Channel();
  EXPECT_EQ(closed.enabled, 1);
  const uint64_t periods = vcard_periods_run();
  if (stepped) {
    EXPECT_EQ(vcard_step(5), 5);
  } else {
    EXPECT_TRUE(WaitUntil([&] { return vcard_periods_run() > periods + 10; }));
  }
  EXPECT_EQ(Channel().bytesReturned, closed.bytesReturned) << "a period reached the stream";
}

// The host moved the block to another channel during the play: the worker's
// pause went there, and the channel the stream enabled still runs unpaused.
// The close cuts the stream off that channel all the same.
TEST_F(PlaybackTest, CloseCutsOffTheChannelTheStreamEnabledAfterTheBlockMoved) {
  SetSource(pattern);
  Run();
  PlayPart(2);
  block.channel = 1;
  ASSERT_EQ(block.pfnStop(&block), IOM_OK);
  ASSERT_TRUE(WaitReports(1));
  VCARD_CHANNEL_STATE first{};
  vcard_channel_state(0, 0, &first);
  ASSERT_EQ(first.paused, 0) << "the pause went to the channel the block names now";
  Driver().pfnCloseStream(Context(), &block);
  vcard_channel_state(0, 0, &first);
  EXPECT_EQ(first.enabled, 1);
  EXPECT_EQ(vcard_step(5), 5);
  VCARD_CHANNEL_STATE after{};
  vcard_channel_state(0, 0, &after);
  EXPECT_EQ(after.calls, first.calls + 5) << "the card stopped calling the channel";
  EXPECT_EQ(after.bytesReturned, first.bytesReturned) << "a period reached the stream";
}

INSTANTIATE_TEST_SUITE_P(Clock, PlaybackCloseTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Stepped" : "RealTime";
                         });

} // namespace
} // namespace playback_test
