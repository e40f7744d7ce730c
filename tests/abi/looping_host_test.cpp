// A host that loops a 20 ms file: its report of every play asks for the next
// one with pfnPlay(block, 1), on whatever thread the report comes. StopAll
// must end the loop, and after the halt the same host's pfnPlay must return:
// a play asked for from inside a report that cannot start is reported after
// that report, never inside it, and at most IOM_DEFERRED_REPORT_LIMIT such
// reports follow one another.
#include <atomic>
#include <cstdlib>

#include "playback_fixture.h"
#include "program_end.h"

namespace playback_test {
namespace {

constexpr std::chrono::seconds kStopBound{30};

// How deep the reports of this stream nest on the thread they run on.
thread_local int nesting = 0;

class LoopingHost : public PlaybackTest {
protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    loop = MakeMono("twenty_ms.wav", 44100, Pattern(882, 31, 1));
    vcard_set_stepped(0);
  }
  void TearDown() override {
    PlaybackTest::TearDown();
    std::remove(loop.path.c_str());
  }

  // From now on every report asks for the next play.
  void Loop() {
    SetHook([this](const Report&) {
      ++nesting;
      int deepest = deepestNesting.load();
      while (nesting > deepest && !deepestNesting.compare_exchange_weak(deepest, nesting)) {
      }
      block.pfnPlay(&block, 1);
      --nesting;
    });
  }

  // Runs StopAll on a thread of its own; a loop that holds it past the bound
  // ends the program.
  void StopAllWithin() {
    std::atomic<bool> returned{false};
    const auto begin = Clock::now();
    std::thread stopper([&] {
      EXPECT_EQ(Driver().pfnStopAll(Context(), 0), IOM_OK);
      returned = true;
    });
    if (!WaitUntil([&] { return returned.load(); }, kStopBound)) {
      std::fprintf(stderr,
                   "StopAll had not returned after %lld s and %zu reports of a looping host\n",
                   static_cast<long long>(kStopBound.count()), ReportCount());
      test_support::EndProgramNow(1);
    }
    stopper.join();
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - begin);
    std::fprintf(stderr, "StopAll during the loop returned after %lld ms\n",
                 static_cast<long long>(took.count()));
  }

  SoundFile loop;
  std::atomic<int> deepestNesting{0};
};

// StopAll ends the loop; the same host's play after the halt is reported on
// the caller's thread, followed by the limit of the plays its reports asked
// for; the next run loops again and its StopAll ends that loop too.
TEST_F(LoopingHost, StopAllDuringTheLoopReturnsAndAPlayAfterTheHaltReturns) {
  SetSource(loop);
  Run();
  Loop();
  ASSERT_EQ(block.pfnPlay(&block, 1), IOM_OK);
  ASSERT_TRUE(WaitReports(5)) << "the loop never went round";
  const size_t beforeStop = ReportCount();
  StopAllWithin();
  // The play in progress, one accepted just before the halt began, and the
  // limit of those asked for from their reports.
  EXPECT_LE(ReportCount() - beforeStop, 2u + IOM_DEFERRED_REPORT_LIMIT);

  const size_t afterHalt = ReportCount();
  ASSERT_EQ(block.pfnPlay(&block, 1), IOM_OK);
  const std::vector<Report> got = Reports();
  ASSERT_EQ(got.size(), afterHalt + 1 + IOM_DEFERRED_REPORT_LIMIT)
      << "the play after the halt and the limit of those its reports asked for";
  EXPECT_EQ(got.back().thread, std::this_thread::get_id());

  Run();
  ASSERT_EQ(block.pfnPlay(&block, 1), IOM_OK);
  ASSERT_TRUE(WaitReports(afterHalt + 6)) << "the loop of the next run never went round";
  StopAllWithin();
  EXPECT_EQ(deepestNesting.load(), 1) << "a report ran inside another";
}

// Halted without a loop; then the host starts looping. Each pfnPlay after the
// halt is reported on the caller's thread, and so, one after another and
// never inside a report, are the plays its reports ask for, up to the limit.
TEST_F(LoopingHost, PlayAfterTheHaltIsReportedOnTheCallersThreadWithoutRecursion) {
  SetSource(loop);
  Run();
  PlayToEnd();
  ASSERT_EQ(Driver().pfnStopAll(Context(), 0), IOM_OK);
  Loop();
  for (const int32_t noWait : {1, 0}) {
    SCOPED_TRACE(noWait);
    const size_t before = ReportCount();
    ASSERT_EQ(block.pfnPlay(&block, noWait), IOM_OK);
    const std::vector<Report> got = Reports();
    ASSERT_EQ(got.size(), before + 1 + IOM_DEFERRED_REPORT_LIMIT);
    for (size_t i = before; i < got.size(); ++i) {
      EXPECT_EQ(got[i].thread, std::this_thread::get_id());
      EXPECT_EQ(got[i].code, IOM_EVENT_PLAY_DONE);
    }
  }
  EXPECT_EQ(deepestNesting.load(), 1) << "the report's pfnPlay was reported inside it";
}

} // namespace
} // namespace playback_test
