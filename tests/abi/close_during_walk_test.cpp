// Blocks closed while StartAll or StopAll walks the attached streams: from
// another stream's callback, from a second host thread, from the block's own
// callback (the host then frees the block), and after the host changed the
// block's kind. Once a close has returned, no walk and no callback reaches
// the closed stream (ASan, UBSan and TSan watch the module's side; the journal
// and the callback log the host's side), and the next run works.
#include <atomic>
#include <initializer_list>
#include <memory>

#include "hostile_host.h"
#include "kernel_counts.h"

namespace hostile_host {
namespace {

using test_support::JournalLines;

// What a callback's action hands back to the test thread.
struct Handover {
  std::atomic<bool> entered{false};
  std::atomic<bool> sawWalk{false};
  std::atomic<size_t> closedAt{0};
};

class CloseDuringWalk : public HostileHost {
protected:
  // Attaches the playback blocks, starts them and plays each until the
  // journal shows every play begun (its channel unpaused).
  void PlayUntilBegun(std::initializer_list<IOM_STREAM*> blocks) {
    for (IOM_STREAM* block : blocks) Attach(block);
    StartAll();
    test_support::ClearJournal();
    for (IOM_STREAM* block : blocks) ASSERT_EQ(block->pfnPlay(block, 1), IOM_OK);
    ASSERT_TRUE(WaitUntil([blocks] {
      const std::vector<std::string> lines = JournalLines();
      for (IOM_STREAM* block : blocks) {
        const std::string unpause =
            "BASS_ASIO_ChannelReset(0, " + std::to_string(block->channel) + ", 4)";
        if (!HasLine(lines, unpause)) return false;
      }
      return true;
    })) << "the plays never began";
  }
};

// The closer's next delivery holds its worker until StopAll has halted the
// stream attached before it, then closes the attached block after it; StopAll
// meanwhile waits for the closer's worker.
TEST_F(CloseDuringWalk, CaptureCallbackClosesAnAttachedBlockWhileStopAllWaitsForItsWorker) {
  IOM_STREAM* first = OpenCapture(0, 1);
  IOM_STREAM* closer = OpenCapture(1, 2);
  IOM_STREAM* victim = OpenCapture(2, 3);
  for (IOM_STREAM* block : {first, closer, victim}) Attach(block);
  StartAll();
  ASSERT_TRUE(Log().WaitCalls(2, 1) && Log().WaitCalls(3, 1)) << "no capture data";

  test_support::ClearJournal();
  auto handover = std::make_shared<Handover>();
  Log().OnNextCall(2, [this, victim, handover] {
    handover->entered = true;
    handover->sawWalk =
        WaitUntil([] { return HasLine(JournalLines(), "BASS_ASIO_ChannelReset(1, 0, 1)"); });
    handover->closedAt = CloseAndLog(victim);
  });
  ASSERT_TRUE(WaitUntil([&] { return handover->entered.load(); }))
      << "the closer's callback never ran";

  StopAllWithin("StopAll while a callback closes an attached block");
  ASSERT_TRUE(Log().WaitClosed(3)) << "the close in the callback never returned";
  EXPECT_TRUE(handover->sawWalk.load()) << "StopAll never halted the first stream";
  EXPECT_EQ(victim->moduleStream, nullptr);
  EXPECT_EQ(Joined(ChannelCalls(JournalFrom(handover->closedAt), 1, 2)), "")
      << "StopAll halted the closed stream";
  EXPECT_EQ(Log().Late(3), 0u);
  HealthRun({first, closer});
}

// Both plays last 30 s: only StopAll's halt ends the closer's play, so its
// report, and the close in it, run inside StopAll.
TEST_F(CloseDuringWalk, PlayReportClosesAnAttachedBlockDuringStopAll) {
  IOM_STREAM* closer = OpenPlayback(0, 11, longFile);
  IOM_STREAM* victim = OpenPlayback(1, 12, longFile);
  ASSERT_NO_FATAL_FAILURE(PlayUntilBegun({closer, victim}));

  auto handover = std::make_shared<Handover>();
  Log().OnNextCall(11, [this, victim, handover] { handover->closedAt = CloseAndLog(victim); });
  StopAllWithin("StopAll while a report closes an attached block");
  ASSERT_TRUE(Log().WaitClosed(12)) << "the halted play was never reported";
  EXPECT_EQ(victim->moduleStream, nullptr);
  EXPECT_EQ(Joined(ChannelCalls(JournalFrom(handover->closedAt), 0, 1)), "")
      << "StopAll halted the closed stream";
  EXPECT_EQ(Log().Calls(11), 1u);
  EXPECT_EQ(Log().Late(12), 0u);
  HealthRun({closer});
}

// A runs from the run before; the second StartAll walks A, 30 more and B.
// A's callback closes B as soon as the walk has started the first of the 30,
// while 29 starts still stand between the walk and B.
TEST_F(CloseDuringWalk, CaptureCallbackClosesAnAttachedBlockWhileASecondStartAllWalks32) {
  IOM_STREAM* a = OpenCapture(0, 21);
  Attach(a);
  StartAll();
  ASSERT_TRUE(Log().WaitCalls(21, 1)) << "no capture data";
  std::vector<IOM_STREAM*> more;
  for (int16_t channel = 1; channel <= 30; ++channel)
    more.push_back(OpenCapture(channel, 100 + channel));
  IOM_STREAM* b = OpenCapture(31, 22);
  for (IOM_STREAM* block : more) Attach(block);
  Attach(b);

  test_support::ClearJournal();
  auto handover = std::make_shared<Handover>();
  Log().OnNextCall(21, [this, b, handover] {
    handover->entered = true;
    // Spins rather than sleeps: the walk goes on meanwhile.
    const auto deadline = Clock::now() + kBound;
    int32_t seen = -1;
    while (Clock::now() < deadline) {
      const int32_t count = harness_journal_count();
      if (count != seen) {
        seen = count;
        if (HasLine(JournalLines(), "BASS_ASIO_ChannelEnable(1, 1,")) {
          handover->sawWalk = true;
          break;
        }
      }
      std::this_thread::yield();
    }
    handover->closedAt = CloseAndLog(b);
  });
  ASSERT_TRUE(WaitUntil([&] { return handover->entered.load(); })) << "A's callback never ran";

  CallWithin(kBound, "the second StartAll",
             [&] { EXPECT_EQ(Driver().pfnStartAll(Context(), 0), IOM_OK); });
  ASSERT_TRUE(Log().WaitClosed(22)) << "the close in the callback never returned";
  EXPECT_TRUE(handover->sawWalk.load()) << "the second StartAll started none of the 30";
  EXPECT_EQ(b->moduleStream, nullptr);
  EXPECT_EQ(Joined(ChannelCalls(JournalFrom(handover->closedAt), 1, 31)), "")
      << "StartAll started the closed stream";
  StopAllWithin();
  EXPECT_EQ(Joined(ChannelCalls(JournalFrom(handover->closedAt), 1, 31)), "")
      << "a walk touched the closed stream";
  EXPECT_EQ(Log().Late(22), 0u);
  HealthRun({a, more.back()});
}

// No callback closes anything: a second host thread closes an attached block
// while StopAll waits for the slow report of another stream. The report takes
// 300 ms, or less once the close has returned.
TEST_F(CloseDuringWalk, SecondHostThreadClosesAnAttachedBlockWhileStopAllWaitsForASlowReport) {
  IOM_STREAM* slow = OpenPlayback(0, 31, longFile);
  IOM_STREAM* victim = OpenPlayback(1, 32, longFile);
  ASSERT_NO_FATAL_FAILURE(PlayUntilBegun({slow, victim}));

  struct Meeting {
    std::mutex mutex;
    std::condition_variable changed;
    bool inReport = false;
    bool closeReturned = false;
    size_t closedAt = 0;
  };
  auto meeting = std::make_shared<Meeting>();
  Log().OnNextCall(31, [meeting] {
    std::unique_lock<std::mutex> hold(meeting->mutex);
    meeting->inReport = true;
    meeting->changed.notify_all();
    meeting->changed.wait_for(hold, milliseconds(300), [&] { return meeting->closeReturned; });
  });
  std::thread host([this, victim, meeting] {
    {
      std::unique_lock<std::mutex> hold(meeting->mutex);
      if (!meeting->changed.wait_for(hold, kBound, [&] { return meeting->inReport; })) return;
    }
    const size_t closedAt = CloseAndLog(victim);
    std::lock_guard<std::mutex> hold(meeting->mutex);
    meeting->closedAt = closedAt;
    meeting->closeReturned = true;
    meeting->changed.notify_all();
  });

  StopAllWithin("StopAll while another host thread closes an attached block");
  {
    std::unique_lock<std::mutex> hold(meeting->mutex);
    if (!meeting->changed.wait_for(hold, kBound,
                                   [&] { return meeting->closeReturned || !meeting->inReport; })) {
      std::fprintf(stderr, "the close on the second host thread never returned\n");
      test_support::EndProgramNow(1);
    }
  }
  host.join();
  ASSERT_TRUE(meeting->closeReturned) << "the slow report never came";
  EXPECT_EQ(victim->moduleStream, nullptr);
  EXPECT_EQ(Joined(ChannelCalls(JournalFrom(meeting->closedAt), 0, 1)), "")
      << "StopAll halted the closed stream";
  EXPECT_EQ(Log().Calls(31), 1u);
  EXPECT_EQ(Log().Late(32), 0u);
  HealthRun({slow});
}

// A second host thread closes the very block whose report StopAll's halt is
// waiting for: the close returns once that report has returned, as every
// close waits for the report in progress, and no report follows it.
TEST_F(CloseDuringWalk, SecondHostThreadClosingTheHaltedBlockWaitsForItsReport) {
  IOM_STREAM* block = OpenPlayback(0, 35, longFile);
  ASSERT_NO_FATAL_FAILURE(PlayUntilBegun({block}));

  struct Meeting {
    std::mutex mutex;
    std::condition_variable changed;
    bool inReport = false;
    bool reportReturned = false;
    bool closeReturned = false;
    bool reportOverAtClose = false;
  };
  auto meeting = std::make_shared<Meeting>();
  Log().OnNextCall(35, [meeting] {
    std::unique_lock<std::mutex> hold(meeting->mutex);
    meeting->inReport = true;
    meeting->changed.notify_all();
    meeting->changed.wait_for(hold, milliseconds(300), [&] { return meeting->closeReturned; });
    meeting->reportReturned = true;
  });
  std::thread host([this, block, meeting] {
    {
      std::unique_lock<std::mutex> hold(meeting->mutex);
      if (!meeting->changed.wait_for(hold, kBound, [&] { return meeting->inReport; })) return;
    }
    CloseAndLog(block);
    std::lock_guard<std::mutex> hold(meeting->mutex);
    meeting->reportOverAtClose = meeting->reportReturned;
    meeting->closeReturned = true;
    meeting->changed.notify_all();
  });

  StopAllWithin("StopAll while another host thread closes the block it halts");
  host.join();
  ASSERT_TRUE(meeting->closeReturned) << "the report never came";
  EXPECT_TRUE(meeting->reportOverAtClose) << "the close returned while the report still ran";
  EXPECT_EQ(Log().Calls(35), 1u);
  EXPECT_EQ(Log().Late(35), 0u);
}

// A second host thread closes a capture block as soon as StartAll has made
// its worker, seen only from the kernel's thread count, so that nothing
// orders the close after what StartAll wrote while it started the worker
// (ThreadSanitizer watches the module's side).
TEST_F(CloseDuringWalk, SecondHostThreadClosesACaptureBlockAsStartAllMakesItsWorker) {
  IOM_STREAM* block = OpenCapture(0, 36);
  Attach(block);
  std::atomic<int> before{-1};
  std::atomic<bool> closed{false};
  std::thread host([this, block, &before, &closed] {
    const int threads = test_support::ThreadCount();
    before.store(threads);
    if (threads < 0) return;
    // A tight poll: the close must come while StartAll is still starting it.
    const auto deadline = Clock::now() + kBound;
    while (test_support::ThreadCount() <= threads && Clock::now() < deadline) {
    }
    CloseAndLog(block);
    closed.store(true);
  });
  while (before.load() == -1) std::this_thread::yield();
  if (before.load() < 0) {
    host.join();
    GTEST_SKIP() << "threads are not counted here";
  }
  StartAll();
  host.join();
  ASSERT_TRUE(closed.load());
  EXPECT_EQ(block->moduleStream, nullptr);
  EXPECT_EQ(Log().Late(36), 0u);
  StopAllWithin();
  HealthRun({OpenCapture(0, 37)});
}

// The block is closed from its own callback and freed at once: the module may
// read or write it no more, and no callback reaches its userData after the one
// that closed it. One playback host asks for another play in the report just
// before it closes.
enum class OwnClose { kCapture, kPlayback, kPlaybackWithAPlayAskedFirst };

class OwnCallbackClose : public HostileHost, public ::testing::WithParamInterface<OwnClose> {};

TEST_P(OwnCallbackClose, HostFreesTheBlockRightAfterClosingItFromItsOwnCallback) {
  const bool capture = GetParam() == OwnClose::kCapture;
  const bool playFirst = GetParam() == OwnClose::kPlaybackWithAPlayAskedFirst;
  constexpr uint32_t kOwned = 41;
  constexpr uint32_t kWitness = 42;
  auto* owned = new IOM_STREAM; // the host frees it inside its callback
  Prepare(owned, capture ? IOM_STREAM_CAPTURE : kPlayback, 0, kOwned);
  ASSERT_EQ(Driver().pfnOpenStream(Context(), owned), IOM_OK);
  if (!capture) {
    ASSERT_EQ(owned->pfnSetSource(owned, shortFile.c_str()), IOM_OK);
  }
  IOM_STREAM* witness = capture ? OpenCapture(1, kWitness) : OpenPlayback(1, kWitness, shortFile);
  Attach(owned);
  Attach(witness);
  StartAll();

  struct Outcome {
    std::atomic<void*> streamAtReturn{nullptr};
  };
  auto outcome = std::make_shared<Outcome>();
  outcome->streamAtReturn = owned->moduleStream;
  Log().OnNextCall(kOwned, [this, owned, playFirst, outcome] {
    if (playFirst) owned->pfnPlay(owned, 1);
    Close(owned);
    outcome->streamAtReturn = owned->moduleStream;
    delete owned;
    Log().Closed(kOwned);
  });
  // `owned` may be gone as soon as this returns.
  if (!capture) {
    ASSERT_EQ(owned->pfnPlay(owned, 1), IOM_OK);
  }
  ASSERT_TRUE(Log().WaitClosed(kOwned)) << "the callback that closes never ran";
  EXPECT_EQ(outcome->streamAtReturn.load(), nullptr) << "the close from the callback was refused";

  // The witness's callbacks show time passing: a worker that still served the
  // freed block would have called it meanwhile.
  if (capture) {
    EXPECT_TRUE(Log().WaitCalls(kWitness, Log().Calls(kWitness) + 20));
  } else {
    for (int play = 0; play < 3; ++play) {
      CallWithin(kBound, "a waiting pfnPlay",
                 [&] { EXPECT_EQ(witness->pfnPlay(witness, 0), IOM_OK); });
    }
  }
  StopAllWithin("StopAll after a block closed itself");
  EXPECT_EQ(Log().Late(kOwned), 0u) << "callbacks after the close from the callback";
  HealthRun({witness});
}

INSTANTIATE_TEST_SUITE_P(Kind, OwnCallbackClose,
                         ::testing::Values(OwnClose::kCapture, OwnClose::kPlayback,
                                           OwnClose::kPlaybackWithAPlayAskedFirst),
                         [](const ::testing::TestParamInfo<OwnClose>& info) -> std::string {
                           switch (info.param) {
                           case OwnClose::kCapture:
                             return "Capture";
                           case OwnClose::kPlayback:
                             return "Playback";
                           default:
                             return "PlaybackWithAPlayAskedFirst";
                           }
                         });

// The host changes `kind` between open and close, while the stream is attached
// and running. The close destroys what OpenStream made and takes it out of the
// active set, so that the next StartAll and StopAll never reach it.
struct KindChange {
  const char* name;
  int32_t openedAs;
  int32_t closedAs;
};

class KindChangedClose : public HostileHost, public ::testing::WithParamInterface<KindChange> {};

TEST_P(KindChangedClose, CloseDestroysWhatOpenMadeAndTheWalksNoLongerReachIt) {
  const KindChange change = GetParam();
  const bool madeCapture = change.openedAs == IOM_STREAM_CAPTURE;
  constexpr uint32_t kChanged = 61;
  IOM_STREAM* changed =
      madeCapture ? OpenCapture(1, kChanged) : OpenPlayback(1, kChanged, shortFile);
  IOM_STREAM* capture = OpenCapture(0, 62);
  IOM_STREAM* playback = OpenPlayback(0, 63, shortFile);
  for (IOM_STREAM* block : {changed, capture, playback}) Attach(block);
  StartAll();
  ASSERT_TRUE(Log().WaitCalls(62, 1)) << "no capture data";
  if (madeCapture) {
    ASSERT_TRUE(Log().WaitCalls(kChanged, 1)) << "no capture data";
  } else {
    CallWithin(kBound, "a waiting pfnPlay",
               [&] { EXPECT_EQ(changed->pfnPlay(changed, 0), IOM_OK); });
  }

  test_support::ClearJournal();
  changed->kind = change.closedAs;
  const size_t closedAt = CloseAndLog(changed);
  EXPECT_EQ(changed->moduleStream, nullptr);
  CallWithin(kBound, "StartAll after the close",
             [&] { EXPECT_EQ(Driver().pfnStartAll(Context(), 0), IOM_OK); });
  StopAllWithin();
  EXPECT_EQ(Joined(ChannelCalls(JournalFrom(closedAt), madeCapture ? 1 : 0, 1)), "")
      << "a walk reached the closed stream";
  EXPECT_EQ(Log().Late(kChanged), 0u);
  HealthRun({capture, playback});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, KindChangedClose,
    ::testing::Values(KindChange{"CaptureClosedAsPlayback", IOM_STREAM_CAPTURE, 1},
                      KindChange{"PlaybackClosedAsCapture", 1, IOM_STREAM_CAPTURE}),
    [](const ::testing::TestParamInfo<KindChange>& info) { return std::string(info.param.name); });

} // namespace
} // namespace hostile_host
