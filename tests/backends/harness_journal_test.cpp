// The harness journal: off until a test asks, a fixed ring of lines when on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "asio_contract.h"
#include "decoder/decoder_control.h"
#include "harness/harness.h"
#include "journal.h"
#include "virtual_card/virtual_card.h"

namespace {

using test_support::JournalLines;

// The journal belongs to the whole process, so harness_reset runs on both sides of a test to leave
// it off and empty. A test that wants lines must first call ClearJournal, which also turns the
// journal on.
class HarnessJournal : public ::testing::Test {
protected:
  void SetUp() override { harness_reset(); }
  void TearDown() override { harness_reset(); }
};

TEST_F(HarnessJournal, OffUntilAskedAndAfterEveryReset) {
  ASIO_DEVICE_INFO info{};
  // The clear comes first, so the count is what this one card call added: 0 with the journal off,
  // 1 with it on.
  const auto journalled = [&] {
    harness_journal_clear();
    EXPECT_EQ(BASS_ASIO_GetDeviceInfo(0, &info), 1);
    return harness_journal_count();
  };
  EXPECT_EQ(harness_journal_enabled(), 0);
  EXPECT_EQ(journalled(), 0);

  test_support::ClearJournal();
  EXPECT_EQ(harness_journal_enabled(), 1);
  EXPECT_EQ(journalled(), 1);

  // The three resets are tried one by one. The journal is turned on and shown to record before
  // each, so the zeros that follow can only come from that reset.
  for (void (*reset)() : {vcard_reset, decoder_reset, harness_reset}) {
    test_support::ClearJournal();
    EXPECT_EQ(journalled(), 1);
    reset();
    EXPECT_EQ(harness_journal_enabled(), 0);
    EXPECT_EQ(harness_journal_count(), 0) << "a reset also empties the journal";
    EXPECT_EQ(journalled(), 0);
  }
}

TEST_F(HarnessJournal, TurningItOffKeepsTheLinesAndAddsNone) {
  test_support::ClearJournal();
  harness_journal_printf("kept %d", 1);
  harness_journal_enable(0);
  harness_journal_printf("dropped %d", 2);
  // Lines can still be read while the journal is off; turning it off stops new lines only.
  EXPECT_EQ(JournalLines(), std::vector<std::string>{"kept 1"});
  EXPECT_EQ(harness_journal_lost(), 0u) << "a line not taken is not lost";
}

TEST_F(HarnessJournal, AFullRingDropsTheOldestAndCountsThem) {
  test_support::ClearJournal();
  constexpr int kExtra = 10;
  for (int n = 0; n < HARNESS_JOURNAL_LINES + kExtra; ++n) harness_journal_printf("line %d", n);
  EXPECT_EQ(harness_journal_count(), HARNESS_JOURNAL_LINES);
  EXPECT_EQ(harness_journal_lost(), static_cast<uint64_t>(kExtra));
  const std::vector<std::string> lines = JournalLines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(HARNESS_JOURNAL_LINES));
  for (size_t n = 0; n < lines.size(); ++n) {
    ASSERT_EQ(lines[n], "line " + std::to_string(n + kExtra)) << "oldest first";
  }

  harness_journal_clear();
  EXPECT_EQ(harness_journal_count(), 0);
  EXPECT_EQ(harness_journal_lost(), 0u);
  EXPECT_EQ(harness_journal_enabled(), 1) << "a clear leaves the journal on";
  harness_journal_printf("after");
  EXPECT_EQ(JournalLines(), std::vector<std::string>{"after"});
}

TEST_F(HarnessJournal, ALongLineIsCutAndTheTextFitsAnyBuffer) {
  test_support::ClearJournal();
  // One byte of a line's room is not text, so this is the longest line kept whole. The line three
  // times the room is cut to the same length, and an empty string still makes a line of its own.
  const std::string longest(HARNESS_JOURNAL_LINE_BYTES - 1, 'k');
  harness_journal_printf("%s", longest.c_str());
  harness_journal_printf("%s", std::string(3 * HARNESS_JOURNAL_LINE_BYTES, 'c').c_str());
  harness_journal_printf("%s", "");
  const std::vector<std::string> expected = {longest,
                                             std::string(HARNESS_JOURNAL_LINE_BYTES - 1, 'c'), ""};
  EXPECT_EQ(JournalLines(), expected);

  // A line counts one byte beyond its characters: two long ones give HARNESS_JOURNAL_LINE_BYTES
  // each, and the empty one gives 1.
  const size_t needed = 2 * HARNESS_JOURNAL_LINE_BYTES + 1;
  EXPECT_EQ(harness_journal_text(nullptr, 0), needed);
  // The call is told of five bytes out of six. Four characters and the terminator fill those, and
  // the '#' in the sixth shows that nothing was written past the given size. The result is the
  // full size needed, not the size written.
  char small[6];
  std::memset(small, '#', sizeof small);
  EXPECT_EQ(harness_journal_text(small, 5), needed);
  EXPECT_STREQ(small, "kkkk");
  EXPECT_EQ(small[5], '#');
}

// Under TSan: appends, reads and clears from several threads at once.
TEST_F(HarnessJournal, ThreadsAppendWholeLinesWhileOthersReadAndClear) {
  test_support::ClearJournal();
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 3000;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int n = 0; n < kLinesEach; ++n) harness_journal_printf("writer %d line %d", t, n);
    });
  }
  std::atomic<int> torn{0};
  std::thread reader([&torn] {
    for (int n = 0; n < 50; ++n) {
      for (const std::string& line : JournalLines())
        if (line.rfind("writer ", 0) != 0) ++torn;
      // A single clear halfway through makes clearing race with the appends as well as with
      // reading.
      if (n == 25) harness_journal_clear();
    }
  });
  for (std::thread& writer : writers) writer.join();
  reader.join();
  EXPECT_EQ(torn.load(), 0) << "a reader saw part of a line";
  const uint64_t kept = static_cast<uint64_t>(harness_journal_count());
  EXPECT_LE(kept, static_cast<uint64_t>(HARNESS_JOURNAL_LINES));
  // This is an upper bound, not an equality: the reader's clear removes lines and sets the lost
  // count back to 0, so some of the 12000 lines written may appear in neither number.
  EXPECT_LE(kept + harness_journal_lost(), static_cast<uint64_t>(kThreads * kLinesEach));
  std::vector<int> last(kThreads, -1);
  for (const std::string& line : JournalLines()) {
    int writer = -1;
    int number = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "writer %d line %d", &writer, &number), 2) << line;
    // The range must be checked before writer is used as an index into last.
    ASSERT_TRUE(writer >= 0 && writer < kThreads) << line;
    EXPECT_GT(number, last[writer]) << "each writer's lines stay in its order";
    last[writer] = number;
  }
}

} // namespace
