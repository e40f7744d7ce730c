// A host callback may close a block that is not attached, also while another
// thread is inside StopAll waiting for that callback's worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "host_fixture.h"
#include "journal.h"
#include "wav_file.h"

namespace {

using namespace std::chrono_literals;

// What the report callback does: close `victim` once armed.
std::atomic<IOM_STREAM*> victim{nullptr};
std::atomic<int> reports{0};

int32_t IOM_CALL CloseVictimOnReport(uint32_t, int32_t) {
  reports++;
  if (IOM_STREAM* block = victim.exchange(nullptr)) {
    test_support::TheHost().driver.pfnCloseStream(test_support::TheHost().driver.driverContext,
                                                  block);
  }
  return 0;
}

bool JournalHas(const std::string& line) {
  for (const std::string& entry : test_support::JournalLines())
    if (entry.compare(0, line.size(), line) == 0) return true;
  return false;
}

class CallbackClose : public test_support::HostFixture {};

TEST_F(CallbackClose, ReportClosingAnotherBlockDuringStopAllDoesNotDeadlock) {
  ASSERT_EQ(Driver().pfnRescanDevices(Context()), IOM_OK);
  const std::string path = test_support::TempPath("long.wav");
  ASSERT_TRUE(test_support::WriteWav16(path, 44100, 1, std::vector<int16_t>(44100 * 30, 1000)));

  IOM_STREAM* player = NewBlock(1);
  player->eventCallback = &CloseVictimOnReport;
  OpenStream(player);
  ASSERT_EQ(player->pfnSetSource(player, path.c_str()), IOM_OK);
  IOM_STREAM* other = NewBlock(0);
  OpenStream(other);
  Attach(player);
  StartAll();
  test_support::ClearJournal();
  ASSERT_EQ(player->pfnPlay(player, 1), IOM_OK);
  for (auto until = std::chrono::steady_clock::now() + 30s;
       !JournalHas("BASS_ASIO_ChannelReset(0, 0, 4)") && std::chrono::steady_clock::now() < until;)
    std::this_thread::yield();
  ASSERT_TRUE(JournalHas("BASS_ASIO_ChannelReset(0, 0, 4)")) << "the play never began";

  // Only the quit of StopAll ends this 30 s play: the report, and the close in
  // it, run while StopAll holds the driver's lock.
  victim = other;
  std::mutex mutex;
  std::condition_variable changed;
  bool stopped = false;
  std::thread stopper([&] {
    Driver().pfnStopAll(Context(), 0);
    std::lock_guard<std::mutex> hold(mutex);
    stopped = true;
    changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> hold(mutex);
    if (!changed.wait_for(hold, 60s, [&] { return stopped; })) {
      std::fprintf(stderr, "StopAll never returned: the close in the report deadlocked\n");
      std::_Exit(1);
    }
  }
  stopper.join();
  EXPECT_EQ(reports.load(), 1);
  EXPECT_EQ(other->moduleStream, nullptr) << "the close from the report did not happen";
  std::remove(path.c_str());
}

} // namespace
