// A host that closes blocks at awkward moments, on a card with 40 inputs and 4
// outputs and a real-time clock. Every callback of every block lands in one
// log, by userData: how many came, which came after the close of their block
// had returned, and a one-shot action that the next callback of a user runs
// inside the module's callback.
#ifndef TESTS_ABI_HOSTILE_HOST_H
#define TESTS_ABI_HOSTILE_HOST_H

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <iom/iom.h>

#include "harness/harness.h"
#include "host_fixture.h"
#include "journal.h"
#include "program_end.h"
#include "virtual_card/virtual_card.h"
#include "wait_until.h"
#include "wav_file.h"

namespace hostile_host {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr seconds kBound{30};
constexpr int32_t kPlayback = 1;

class CallbackLog {
public:
  // The module's callback: runs the user's action, if one is set, then counts.
  void Called(uint32_t user) {
    std::function<void()> action;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (closed_.count(user) != 0) ++late_[user];
      auto found = actions_.find(user);
      if (found != actions_.end()) {
        action = std::move(found->second);
        actions_.erase(found);
      }
    }
    if (action) action();
    {
      std::lock_guard<std::mutex> hold(mutex_);
      ++calls_[user];
    }
    changed_.notify_all();
  }

  // Runs once, inside the next callback of `user`.
  void OnNextCall(uint32_t user, std::function<void()> action) {
    std::lock_guard<std::mutex> hold(mutex_);
    actions_[user] = std::move(action);
  }

  // The close of the block of `user` has returned: any later callback is late.
  void Closed(uint32_t user) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      closed_.insert(user);
    }
    changed_.notify_all();
  }

  size_t Calls(uint32_t user) {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_[user];
  }
  size_t Late(uint32_t user) {
    std::lock_guard<std::mutex> hold(mutex_);
    return late_[user];
  }
  bool WaitCalls(uint32_t user, size_t count, milliseconds bound = kBound) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, bound, [&] { return calls_[user] >= count; });
  }
  bool WaitClosed(uint32_t user, milliseconds bound = kBound) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, bound, [&] { return closed_.count(user) != 0; });
  }

  void Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.clear();
    late_.clear();
    closed_.clear();
    actions_.clear();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint32_t, size_t> calls_;
  std::map<uint32_t, size_t> late_;
  std::set<uint32_t> closed_;
  std::map<uint32_t, std::function<void()>> actions_;
};

inline CallbackLog& Log() {
  static CallbackLog log;
  return log;
}

inline int32_t IOM_CALL LoggedData(uint32_t user, const void*, int32_t) {
  Log().Called(user);
  return 0;
}

inline int32_t IOM_CALL LoggedEvent(uint32_t user, int32_t) {
  Log().Called(user);
  return 0;
}

// Runs a host call on a thread of its own and returns how long it took. A call
// still in the module after the bound can be neither joined nor left behind:
// the program ends with `what`.
inline milliseconds CallWithin(seconds bound, const char* what, const std::function<void()>& call) {
  std::mutex mutex;
  std::condition_variable changed;
  bool returned = false;
  const auto begin = Clock::now();
  std::thread caller([&] {
    call();
    std::lock_guard<std::mutex> hold(mutex);
    returned = true;
    changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> hold(mutex);
    if (!changed.wait_for(hold, bound, [&] { return returned; })) {
      std::fprintf(stderr, "%s had not returned after %lld s\n", what,
                   static_cast<long long>(bound.count()));
      test_support::EndProgramNow(1);
    }
  }
  caller.join();
  return std::chrono::duration_cast<milliseconds>(Clock::now() - begin);
}

using test_support::WaitUntil;

// Positions in the journal count every line since the last clear, also those
// the full ring has dropped since, so a position stays valid as lines go.
inline size_t JournalPosition() {
  return static_cast<size_t>(harness_journal_lost()) + static_cast<size_t>(harness_journal_count());
}

// The journal from position `first` on (what the ring still holds of it).
inline std::vector<std::string> JournalFrom(size_t first) {
  std::vector<std::string> lines = test_support::JournalLines();
  const size_t dropped = static_cast<size_t>(harness_journal_lost());
  const size_t skip = first > dropped ? std::min(first - dropped, lines.size()) : 0;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(skip));
  return lines;
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines)
    if (line.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

// Library calls naming channel `channel` of a direction (1 input, 0 output).
inline std::vector<std::string> ChannelCalls(const std::vector<std::string>& lines, int input,
                                             int channel) {
  const std::string args = "(" + std::to_string(input) + ", " + std::to_string(channel) + ",";
  const std::string alone = "(" + std::to_string(input) + ", " + std::to_string(channel) + ")";
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.compare(0, 17, "BASS_ASIO_Channel") != 0) continue;
    if (line.find(args) != std::string::npos || line.find(alone) != std::string::npos)
      found.push_back(line);
  }
  return found;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class HostileHost : public test_support::HostFixture {
protected:
  static inline std::string longFile;  // 30 s: only a halt or a close ends its play
  static inline std::string shortFile; // 10 ms

  static void SetUpTestSuite() {
    longFile = test_support::TempPath("thirty_seconds.wav");
    shortFile = test_support::TempPath("ten_ms.wav");
    ASSERT_TRUE(
        test_support::WriteWav16(longFile, 44100, 1, std::vector<int16_t>(44100 * 30, 1000)));
    ASSERT_TRUE(test_support::WriteWav16(shortFile, 44100, 1, std::vector<int16_t>(441, 1000)));
  }
  static void TearDownTestSuite() {
    std::remove(longFile.c_str());
    std::remove(shortFile.c_str());
  }

  void SetUp() override {
    ASSERT_NE(Driver().pfnOpenStream, nullptr) << test_support::TheHost().module.Error();
    vcard_reset();
    ASSERT_EQ(vcard_configure("Wide:in=40,out=4"), 1);
    ASSERT_EQ(Driver().pfnRescanDevices(Context()), IOM_OK);
    Log().Clear();
  }

  void TearDown() override {
    HostFixture::TearDown();
    Log().Clear();
  }

  static void Prepare(IOM_STREAM* block, int32_t kind, int16_t channel, uint32_t user) {
    std::memset(block, 0, sizeof *block);
    block->kind = kind;
    block->channel = channel;
    block->userData = user;
    block->dataCallback = LoggedData;
    block->eventCallback = LoggedEvent;
  }

  IOM_STREAM* OpenCapture(int16_t channel, uint32_t user) {
    IOM_STREAM* block = NewBlock(IOM_STREAM_CAPTURE);
    Prepare(block, IOM_STREAM_CAPTURE, channel, user);
    OpenStream(block);
    return block;
  }

  IOM_STREAM* OpenPlayback(int16_t channel, uint32_t user, const std::string& path) {
    IOM_STREAM* block = NewBlock(kPlayback);
    Prepare(block, kPlayback, channel, user);
    OpenStream(block);
    EXPECT_EQ(block->pfnSetSource(block, path.c_str()), IOM_OK);
    return block;
  }

  // Closes and tells the log; returns the journal position when the close returned.
  size_t CloseAndLog(IOM_STREAM* block) {
    const uint32_t user = block->userData;
    Close(block);
    const size_t position = JournalPosition();
    Log().Closed(user);
    return position;
  }

  void StopAllWithin(const char* what = "StopAll") {
    int32_t status = -1;
    CallWithin(kBound, what, [&] { status = Driver().pfnStopAll(Context(), 0); });
    EXPECT_EQ(status, IOM_OK) << what;
  }

  // The run works: every capture block delivers, every playback block plays a
  // file to its end and reports it, then StopAll returns.
  void HealthRun(const std::vector<IOM_STREAM*>& blocks) {
    for (IOM_STREAM* block : blocks) {
      if (block->kind != IOM_STREAM_CAPTURE) {
        EXPECT_EQ(block->pfnSetSource(block, shortFile.c_str()), IOM_OK);
      }
      Attach(block);
    }
    StartAll();
    for (IOM_STREAM* block : blocks) {
      const size_t before = Log().Calls(block->userData);
      if (block->kind != IOM_STREAM_CAPTURE) {
        CallWithin(kBound, "a waiting pfnPlay",
                   [&] { EXPECT_EQ(block->pfnPlay(block, 0), IOM_OK); });
      }
      EXPECT_TRUE(Log().WaitCalls(block->userData, before + 1))
          << "no callback for user " << block->userData << " in the run after";
    }
    StopAllWithin("the StopAll of the run after");
  }
};

} // namespace hostile_host

#endif
