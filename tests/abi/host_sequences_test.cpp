// Host sequences that once went wrong, each as the small host that found it:
// a rescan after a StopAll whose free failed, a play asked for from inside
// its own report, chains of plays asked for from the reports, a rescan in the
// middle of a run, and two playback streams sharing one output channel. The card's clock is
// stepped; its journal and scripted failures tell what the module asked of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <iom/iom.h>

#include "decoder/decoder_control.h"
#include "harness/harness.h"
#include "host_fixture.h"
#include "journal.h"
#include "program_end.h"
#include "virtual_card/virtual_card.h"
#include "wav_file.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(30);
constexpr int32_t kPlayback = 1;
constexpr size_t kPeriodBytes = 512; // the card's default 256 frames of 16 bits

// What the host heard, by userData: bytes delivered and plays reported, and a
// hook that the next report of a user runs inside it.
class Heard {
public:
  void Data(uint32_t user, int32_t count) {
    std::lock_guard<std::mutex> hold(mutex_);
    bytes_[user] += static_cast<size_t>(count);
    changed_.notify_all();
  }
  void Report(uint32_t user) {
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      auto found = hooks_.find(user);
      if (found != hooks_.end()) {
        hook = std::move(found->second);
        hooks_.erase(found);
      }
      ++reports_[user];
      threads_[user].push_back(std::this_thread::get_id());
    }
    ++nesting_;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      deepest_ = std::max(deepest_, nesting_);
    }
    if (hook) hook();
    --nesting_;
    changed_.notify_all();
  }
  void OnNextReport(uint32_t user, std::function<void()> hook) {
    std::lock_guard<std::mutex> hold(mutex_);
    hooks_[user] = std::move(hook);
  }
  size_t Bytes(uint32_t user) {
    std::lock_guard<std::mutex> hold(mutex_);
    return bytes_[user];
  }
  size_t Reports(uint32_t user) {
    std::lock_guard<std::mutex> hold(mutex_);
    return reports_[user];
  }
  std::vector<std::thread::id> Threads(uint32_t user) {
    std::lock_guard<std::mutex> hold(mutex_);
    return threads_[user];
  }
  // The deepest nesting of reports on one thread, over every stream.
  int Deepest() {
    std::lock_guard<std::mutex> hold(mutex_);
    return deepest_;
  }
  bool WaitReports(uint32_t user, size_t count) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, kPatience, [&] { return reports_[user] >= count; });
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    bytes_.clear();
    reports_.clear();
    threads_.clear();
    hooks_.clear();
    deepest_ = 0;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint32_t, size_t> bytes_;
  std::map<uint32_t, size_t> reports_;
  std::map<uint32_t, std::vector<std::thread::id>> threads_;
  std::map<uint32_t, std::function<void()>> hooks_;
  static thread_local int nesting_; // reports in progress on this thread
  int deepest_ = 0;
};
thread_local int Heard::nesting_ = 0;

Heard heard;

int32_t IOM_CALL OnData(uint32_t user, const void*, int32_t count) {
  heard.Data(user, count);
  return 0;
}

int32_t IOM_CALL OnEvent(uint32_t user, int32_t) {
  heard.Report(user);
  return 0;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& each : lines)
    if (each == line) return true;
  return false;
}

class HostSequence : public test_support::HostFixture {
protected:
  static inline std::string shortFile; // 10 ms
  static inline std::string longFile;  // 30 s: only a stop or a halt ends its play

  static void SetUpTestSuite() {
    shortFile = test_support::TempPath("sequence_ten_ms.wav");
    longFile = test_support::TempPath("sequence_thirty_s.wav");
    ASSERT_TRUE(test_support::WriteWav16(shortFile, 44100, 1, std::vector<int16_t>(441, 1000)));
    ASSERT_TRUE(
        test_support::WriteWav16(longFile, 44100, 1, std::vector<int16_t>(44100 * 30, 1000)));
  }
  static void TearDownTestSuite() {
    std::remove(shortFile.c_str());
    std::remove(longFile.c_str());
  }

  void SetUp() override {
    ASSERT_NE(Driver().pfnOpenStream, nullptr) << test_support::TheHost().module.Error();
    vcard_reset();
    heard.Clear();
  }
  void TearDown() override {
    HostFixture::TearDown();
    heard.Clear();
  }

  void Rescan() { ASSERT_EQ(Driver().pfnRescanDevices(Context()), IOM_OK); }

  IOM_STREAM* OpenCapture(int16_t channel, uint32_t user) {
    IOM_STREAM* block = NewBlock(IOM_STREAM_CAPTURE);
    block->channel = channel;
    block->userData = user;
    block->dataCallback = OnData;
    OpenStream(block);
    return block;
  }
  IOM_STREAM* OpenPlayback(int16_t channel, uint32_t user, const std::string& path) {
    IOM_STREAM* block = NewBlock(kPlayback);
    block->channel = channel;
    block->userData = user;
    block->eventCallback = OnEvent;
    OpenStream(block);
    EXPECT_EQ(block->pfnSetSource(block, path.c_str()), IOM_OK);
    return block;
  }

  // Steps the card a period at a time until the condition holds; false when
  // the patience ran out or the card would run no period.
  template <typename Condition> static bool StepUntil(Condition condition) {
    const auto until = Clock::now() + kPatience;
    while (!condition()) {
      if (Clock::now() > until || vcard_step(1) != 1) return condition();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // The records of one direction: "name:channels" each.
  std::vector<std::string> Records(bool input) {
    int32_t count = -1;
    IOM_PFN_GET_DEVICE_COUNT counter =
        input ? Driver().pfnGetInputDeviceCount : Driver().pfnGetOutputDeviceCount;
    EXPECT_EQ(counter(Context(), &count), IOM_OK);
    std::vector<std::string> records;
    auto record = std::make_unique<IOM_DEVICE>();
    for (int32_t i = 0; i < count; ++i) {
      IOM_PFN_GET_DEVICE get = input ? Driver().pfnGetInputDevice : Driver().pfnGetOutputDevice;
      EXPECT_EQ(get(Context(), i, record.get()), IOM_OK);
      records.push_back(std::string(record->deviceName) + ":" +
                        std::to_string(record->channelCount));
    }
    return records;
  }
};

// StopAll's free of a playback run's device fails once. The next rescan must
// not probe while the library still holds that device: each device is
// described as itself.
TEST_F(HostSequence, RescanAfterAFailedFreeDescribesEachDeviceAsItself) {
  ASSERT_EQ(vcard_configure("In only:in=1,out=0;Out only:in=0,out=2"), 2);
  Stepped();
  Rescan();
  ASSERT_EQ(Records(true), (std::vector<std::string>{"In only:1"}));
  ASSERT_EQ(Records(false), (std::vector<std::string>{"Out only:2"}));

  IOM_STREAM* block = OpenPlayback(0, 1, shortFile);
  Attach(block);
  StartAll();
  ASSERT_EQ(block->pfnPlay(block, 1), IOM_OK);
  ASSERT_TRUE(StepUntil([] { return heard.Reports(1) == 1; })) << "the play never ended";
  test_support::ClearJournal();
  harness_fault_set("BASS_ASIO_Free", 0, 1);
  StopAll();
  ASSERT_TRUE(HasLine(test_support::JournalLines(), "BASS_ASIO_Free() = 0"))
      << "the fault was not taken";

  Rescan();
  EXPECT_EQ(Records(true), (std::vector<std::string>{"In only:1"}));
  EXPECT_EQ(Records(false), (std::vector<std::string>{"Out only:2"}));
  EXPECT_EQ(vcard_open_device(), -1);

  // The next run opens its device as usual.
  Attach(block);
  StartAll();
  ASSERT_EQ(block->pfnPlay(block, 1), IOM_OK);
  EXPECT_TRUE(StepUntil([] { return heard.Reports(1) == 2; })) << "the next run never played";
  StopAll();
  EXPECT_EQ(vcard_open_device(), -1);
  EXPECT_EQ(decoder_initialised(), 0);
}

// Where a play asked for from inside its own report comes from.
enum class Served { kNoWorker, kWorker, kDuringStopAll };

class OwnReportPlay : public HostSequence, public ::testing::WithParamInterface<Served> {};

// A host that plays once more from the report of a play hears two reports:
// the second after the first has returned, never inside it.
TEST_P(OwnReportPlay, IsReportedOnceAfterTheReportThatAskedForIt) {
  Stepped();
  Rescan();
  const Served served = GetParam();
  IOM_STREAM* block = OpenPlayback(0, 1, served == Served::kDuringStopAll ? longFile : shortFile);
  Attach(block);
  StartAll();
  if (served == Served::kNoWorker) StopAll();

  heard.OnNextReport(1, [block] { EXPECT_EQ(block->pfnPlay(block, 1), IOM_OK); });
  switch (served) {
  case Served::kNoWorker:
    ASSERT_EQ(block->pfnPlay(block, 1), IOM_OK);
    EXPECT_EQ(heard.Reports(1), 2u) << "both plays are reported before pfnPlay returns";
    for (const std::thread::id& thread : heard.Threads(1))
      EXPECT_EQ(thread, std::this_thread::get_id());
    break;
  case Served::kWorker:
    ASSERT_EQ(block->pfnPlay(block, 1), IOM_OK);
    ASSERT_TRUE(StepUntil([] { return heard.Reports(1) >= 2; })) << "the second play never ended";
    StopAll();
    break;
  case Served::kDuringStopAll:
    ASSERT_EQ(block->pfnPlay(block, 1), IOM_OK);
    ASSERT_TRUE(StepUntil([] {
      VCARD_CHANNEL_STATE state{};
      vcard_channel_state(0, 0, &state);
      return state.bytesReturned > 0;
    })) << "the play never began";
    StopAll(); // ends the play; its report asks for another, which cannot start
    EXPECT_EQ(heard.Reports(1), 2u) << "both plays are reported before StopAll returns";
    break;
  }
  EXPECT_EQ(heard.Reports(1), 2u);
  EXPECT_EQ(heard.Deepest(), 1) << "a report ran inside another";
}

INSTANTIATE_TEST_SUITE_P(From, OwnReportPlay,
                         ::testing::Values(Served::kNoWorker, Served::kWorker,
                                           Served::kDuringStopAll),
                         [](const ::testing::TestParamInfo<Served>& info) -> std::string {
                           switch (info.param) {
                           case Served::kNoWorker:
                             return "NoWorker";
                           case Served::kWorker:
                             return "Worker";
                           default:
                             return "DuringStopAll";
                           }
                         });

// A rescan in the middle of a run frees the run's device and empties the
// active set. The host attaches the same blocks again and starts them: the
// device is opened again, N periods bring N periods' bytes, and plays end.
TEST_F(HostSequence, RescanDuringARunThenAttachAndStartAllRunsAgain) {
  ASSERT_EQ(vcard_configure("Card:in=2,out=2,source=counter"), 1);
  Stepped();
  Rescan();
  IOM_STREAM* capture = OpenCapture(0, 1);
  IOM_STREAM* playback = OpenPlayback(0, 2, shortFile);
  Attach(capture);
  Attach(playback);
  StartAll();
  Step(2);
  const auto until = Clock::now() + kPatience;
  while (heard.Bytes(1) < 2 * kPeriodBytes && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(heard.Bytes(1), 2 * kPeriodBytes);

  test_support::ClearJournal();
  Rescan();
  Attach(capture);
  Attach(playback);
  StartAll();
  const std::vector<std::string> lines = test_support::JournalLines();
  EXPECT_TRUE(HasLine(lines, "BASS_ASIO_Init(0) = 1")) << "the device was not opened again";
  EXPECT_TRUE(HasLine(lines, "BASS_ASIO_Start(0) = 1")) << "the device did not start";

  constexpr int32_t kPeriods = 4;
  Step(kPeriods);
  const size_t due = (2 + kPeriods) * kPeriodBytes;
  while (heard.Bytes(1) < due && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(heard.Bytes(1), due);

  ASSERT_EQ(playback->pfnPlay(playback, 1), IOM_OK);
  EXPECT_TRUE(StepUntil([] { return heard.Reports(2) == 1; })) << "the play never ended";
  StopAll();
  EXPECT_EQ(vcard_open_device(), -1);
  EXPECT_EQ(decoder_initialised(), 0);
}

// Two playback streams on output 0: the one that enabled the channel first is
// closed from inside its own report. The close must not take the channel from
// the other stream, whose next play ends as usual.
TEST_F(HostSequence, CloseFromItsReportLeavesASharedChannelToTheOtherStream) {
  Stepped();
  Rescan();
  IOM_STREAM* first = OpenPlayback(0, 1, longFile);
  IOM_STREAM* second = OpenPlayback(0, 2, shortFile);
  Attach(first);
  Attach(second);
  StartAll();

  test_support::ClearJournal();
  heard.OnNextReport(1, [this, first] { Close(first); });
  ASSERT_EQ(first->pfnPlay(first, 1), IOM_OK);
  // The channel carries the other stream's procedure: only a stop ends the play.
  ASSERT_TRUE(StepUntil([] {
    return HasLine(test_support::WithoutResults(test_support::JournalLines()),
                   "BASS_ASIO_ChannelReset(0, 0, 4)");
  })) << "the play never began";
  ASSERT_EQ(first->pfnStop(first), IOM_OK);
  ASSERT_TRUE(heard.WaitReports(1, 1));
  ASSERT_TRUE(StepUntil([] { return decoder_open_streams() == 1; }))
      << "the closed stream lives on";
  EXPECT_FALSE(HasLine(test_support::WithoutResults(test_support::JournalLines()),
                       "BASS_ASIO_ChannelReset(0, 0, 1)"))
      << "the close disabled the shared channel";

  ASSERT_EQ(second->pfnPlay(second, 1), IOM_OK);
  EXPECT_TRUE(StepUntil([] { return heard.Reports(2) == 1; }))
      << "the other stream's play never ended";
  StopAll();
  EXPECT_EQ(heard.Reports(1), 1u);
}

// A host that asks for plays from its reports: `asks` pfnPlay(block, 1) in a
// row from each report, until it has asked `chain` times (0: for ever), from
// every report or only from those that begin once StopAll has begun. It
// counts the plays it had accepted (the asks of one report share one play)
// and the results of those refused; `lastResult` is that of the last report
// that asked.
struct ChainHost {
  IOM_STREAM* block = nullptr;
  int asks = 1;
  int chain = 0;
  bool onlyDuringStopAll = false;

  std::mutex mutex;
  int asked = 0;
  size_t reports = 0;
  size_t reportsDuringStopAll = 0;
  size_t playsAccepted = 0;
  std::vector<int32_t> refusals;
  int32_t lastResult = IOM_OK;
  std::atomic<bool> stopAllBegun{false};

  // One report's asks, or the first from outside: all accepted, or refused.
  // A play without a worker is reported inside the call from outside, so its
  // result comes after those of the reports.
  void AskGroup(int count, bool fromReport) {
    bool accepted = false;
    for (int i = 0; i < count; ++i) {
      {
        std::lock_guard<std::mutex> hold(mutex);
        if (chain != 0 && asked >= chain) break;
        ++asked;
      }
      const int32_t result = block->pfnPlay(block, 1);
      std::lock_guard<std::mutex> hold(mutex);
      if (fromReport) lastResult = result;
      if (result == IOM_OK) {
        accepted = true;
      } else {
        refusals.push_back(result);
      }
    }
    std::lock_guard<std::mutex> hold(mutex);
    if (accepted) ++playsAccepted;
  }
  void Reported() {
    const bool during = stopAllBegun.load();
    {
      std::lock_guard<std::mutex> hold(mutex);
      ++reports;
      if (during) ++reportsDuringStopAll;
    }
    if (!onlyDuringStopAll || during) AskGroup(asks, true);
  }
};
ChainHost* chainHost = nullptr;

int32_t IOM_CALL OnChainEvent(uint32_t, int32_t) {
  chainHost->Reported();
  return 0;
}

enum class ChainRun { kNoWorker, kAcrossStopAll };

struct ChainCase {
  const char* name;
  ChainRun run;
  bool longFile; // only the halt ends the play in progress
  int asks;
  int chain;
  bool onlyDuringStopAll;
  size_t reports; // all the reports the host hears; 0: not fixed
  bool refused;   // the chain ends in a refused play
};

const ChainCase kChainCases[] = {
    {"NoWorkerOneAsk", ChainRun::kNoWorker, false, 1, 60, false, 1 + IOM_DEFERRED_REPORT_LIMIT,
     true},
    {"NoWorkerTwoAsks", ChainRun::kNoWorker, false, 2, 60, false, 1 + IOM_DEFERRED_REPORT_LIMIT,
     true},
    {"AcrossStopAll", ChainRun::kAcrossStopAll, false, 1, 60, false, 0, true},
    {"TwoAsksDuringStopAll", ChainRun::kAcrossStopAll, true, 2, 3, true, 2, false},
    {"EndlessDuringStopAll", ChainRun::kAcrossStopAll, true, 1, 0, false, 0, true},
};

class ReportChain : public HostSequence, public ::testing::WithParamInterface<ChainCase> {
protected:
  void TearDown() override {
    HostSequence::TearDown();
    chainHost = nullptr;
  }

  // StopAll on a thread of its own; one that does not return within the
  // patience ends the program, for it would never return.
  void StopAllWithin() {
    std::atomic<bool> returned{false};
    std::thread stopper([&] {
      EXPECT_EQ(Driver().pfnStopAll(Context(), 0), IOM_OK);
      returned = true;
    });
    const auto until = Clock::now() + kPatience;
    while (!returned.load()) {
      if (Clock::now() > until) {
        std::fprintf(stderr, "StopAll had not returned after %zu reports of the chain\n",
                     chainHost->reports);
        test_support::EndProgramNow(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stopper.join();
  }

  ChainHost host;
};

// Every play pfnPlay accepts is reported exactly once; a play past the bound
// of deferred reports is refused with IOM_E_FAIL and never reported; StopAll
// returns, and after it began at most the bound and the play it ended are
// reported.
TEST_P(ReportChain, ReportsEveryAcceptedPlayOnceAndRefusesPastTheBound) {
  const ChainCase& c = GetParam();
  Stepped();
  Rescan();
  host.asks = c.asks;
  host.chain = c.chain;
  host.onlyDuringStopAll = c.onlyDuringStopAll;
  chainHost = &host;
  IOM_STREAM* block = NewBlock(kPlayback);
  block->channel = 0;
  block->eventCallback = OnChainEvent;
  OpenStream(block);
  host.block = block;
  ASSERT_EQ(block->pfnSetSource(block, (c.longFile ? longFile : shortFile).c_str()), IOM_OK);
  Attach(block);
  StartAll();

  if (c.run == ChainRun::kNoWorker) {
    StopAll();
    host.AskGroup(1, false);
  } else {
    host.AskGroup(1, false);
    if (c.longFile) {
      ASSERT_TRUE(StepUntil([] {
        VCARD_CHANNEL_STATE state{};
        vcard_channel_state(0, 0, &state);
        return state.bytesReturned > 0;
      })) << "the play never began";
    } else {
      ASSERT_TRUE(StepUntil([this] {
        std::lock_guard<std::mutex> hold(host.mutex);
        return host.reports >= 3;
      })) << "the chain never went round";
    }
    host.stopAllBegun = true;
    StopAllWithin();
  }

  std::lock_guard<std::mutex> hold(host.mutex);
  EXPECT_EQ(host.reports, host.playsAccepted) << "asked " << host.asked;
  for (const int32_t result : host.refusals) EXPECT_EQ(result, IOM_E_FAIL);
  EXPECT_LE(host.reportsDuringStopAll, 1u + IOM_DEFERRED_REPORT_LIMIT);
  if (c.reports != 0) {
    EXPECT_EQ(host.reports, c.reports);
  }
  EXPECT_EQ(host.lastResult, c.refused ? IOM_E_FAIL : IOM_OK);
  if (c.refused) {
    EXPECT_FALSE(host.refusals.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Host, ReportChain, ::testing::ValuesIn(kChainCases),
                         [](const ::testing::TestParamInfo<ChainCase>& info) -> std::string {
                           return info.param.name;
                         });

} // namespace
