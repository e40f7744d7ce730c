// Capture as a host sees it, on the virtual card: what reaches dataCallback
// (bytes, block sizes, buffer address, thread), when the callback and
// userData are read, the library calls of start and halt, the parameter
// entries, and the stream's behaviour when the host misbehaves (a callback
// that never returns, a close without StopAll).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <iom/iom.h>

#include "harness/harness.h"
#include "host_fixture.h"
#include "journal.h"
#include "module_loader.h"
#include "target_facts.h"
#include "virtual_card/virtual_card.h"

namespace {

using Lines = std::vector<std::string>;
using SteadyClock = std::chrono::steady_clock;

constexpr int32_t kCapture = IOM_STREAM_CAPTURE;
constexpr size_t kPeriodBytes = 512; // the card's default 256 frames of 16 bits
constexpr auto kPatience = std::chrono::seconds(30);

// Everything one stream delivered, in order. userData picks the sink.
class Sink {
public:
  void Take(const void* buffer, int32_t count) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (count > 0) bytes_.insert(bytes_.end(), bytes, bytes + count);
    sizes_.push_back(count);
    addresses_.insert(buffer);
    threads_.insert(std::this_thread::get_id());
    changed_.notify_all();
  }

  bool WaitForBytes(size_t total) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, kPatience, [&] { return bytes_.size() >= total; });
  }
  bool WaitForCalls(size_t calls) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, kPatience, [&] { return sizes_.size() >= calls; });
  }

  std::vector<uint8_t> Bytes() {
    std::lock_guard<std::mutex> hold(mutex_);
    return bytes_;
  }
  std::vector<int32_t> Sizes() {
    std::lock_guard<std::mutex> hold(mutex_);
    return sizes_;
  }
  size_t Calls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return sizes_.size();
  }
  std::set<const void*> Addresses() {
    std::lock_guard<std::mutex> hold(mutex_);
    return addresses_;
  }
  std::set<std::thread::id> Threads() {
    std::lock_guard<std::mutex> hold(mutex_);
    return threads_;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    bytes_.clear();
    sizes_.clear();
    addresses_.clear();
    threads_.clear();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint8_t> bytes_;
  std::vector<int32_t> sizes_;
  std::set<const void*> addresses_;
  std::set<std::thread::id> threads_;
};

Sink sinks[3];

int32_t IOM_CALL Deliver(uint32_t userData, const void* buffer, int32_t byteCount) {
  sinks[userData].Take(buffer, byteCount);
  return 0;
}

// A host callback that does not return until the test lets it. It polls, so
// that a thread ended from outside while it waits leaves nothing locked.
std::atomic<bool> hangReleased{false};

int32_t IOM_CALL Hang(uint32_t userData, const void* buffer, int32_t byteCount) {
  sinks[userData].Take(buffer, byteCount);
  while (!hangReleased.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

// The card's counter source, as little-endian 16-bit samples from `first`.
std::vector<uint8_t> Counter(uint16_t first, size_t bytes) {
  std::vector<uint8_t> out(bytes);
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    const auto sample = static_cast<uint16_t>(first + i / 2);
    out[i] = static_cast<uint8_t>(sample);
    out[i + 1] = static_cast<uint8_t>(sample >> 8);
  }
  return out;
}

// -1 when `bytes` continue the counter from `first`, else the first byte
// offset that does not.
long CounterBreak(const std::vector<uint8_t>& bytes, uint16_t first, size_t from = 0) {
  const std::vector<uint8_t> expected = Counter(first, bytes.size() - from);
  for (size_t i = from; i < bytes.size(); ++i) {
    if (bytes[i] != expected[i - from]) return static_cast<long>(i);
  }
  return -1;
}

Lines Calls(const std::string& prefix = "") {
  return test_support::WithoutResults(test_support::JournalLines(prefix));
}

// The gain as bits, never through a float value: on 32-bit x86 a float that
// passes through the FPU loses a signalling NaN.
uint32_t GainBits(const IOM_STREAM_PARAMS& params) {
  uint32_t bits;
  std::memcpy(&bits, &params.gain, sizeof bits);
  return bits;
}

void SetGainBits(IOM_STREAM_PARAMS* params, uint32_t bits) {
  std::memcpy(&params->gain, &bits, sizeof bits);
}

constexpr uint32_t kOneBits = 0x3F800000; // 1.0f

class Capture : public test_support::HostFixture {
protected:
  void SetUp() override {
    vcard_reset();
    ASSERT_NE(Driver().pfnOpenStream, nullptr) << test_support::TheHost().module.Error();
    ASSERT_EQ(vcard_set_input_source(0, 0, VCARD_SOURCE_COUNTER, nullptr, 0), 1);
    ASSERT_EQ(vcard_set_input_source(0, 1, VCARD_SOURCE_COUNTER, nullptr, 0), 1);
    ASSERT_EQ(Driver().pfnRescanDevices(Context()), IOM_OK);
    for (Sink& sink : sinks) sink.Clear();
    hangReleased = false;
    test_support::ClearJournal();
  }

  void TearDown() override {
    hangReleased = true;
    HostFixture::TearDown();
  }

  // A capture block on `channel` whose deliveries go to sinks[sink].
  IOM_STREAM* Open(int16_t channel, uint32_t sink = 0, IOM_DATA_CALLBACK callback = Deliver) {
    IOM_STREAM* block = NewBlock(kCapture);
    block->channel = channel;
    block->userData = sink;
    block->dataCallback = callback;
    OpenStream(block);
    return block;
  }
};

// One second of the counter source at the card's real pace reaches the host
// complete and in order, in blocks of 1 to 2,048 bytes from one buffer on one
// worker thread, whatever gain was set. The bytes that arrived after the last
// delivery come first in the next run, so nothing the card produced is lost.
TEST_F(Capture, CounterArrivesByteForByteInOrderAtRealTimeSpeed) {
  IOM_STREAM* block = Open(0);
  IOM_STREAM_PARAMS params{};
  params.gain = 0.25f;
  params.validMask = IOM_PARAM_GAIN;
  ASSERT_EQ(block->pfnSetParams(block, &params), IOM_OK);
  Attach(block);
  StartAll();
  EXPECT_EQ(Calls(),
            (Lines{"BASS_ASIO_Init(0)", "BASS_ASIO_ChannelEnable(1, 0, ptr, ptr)",
                   "BASS_ASIO_ChannelSetFormat(1, 0, 16)", "BASS_ASIO_ChannelSetRate(1, 0, 44100)",
                   "BASS_ASIO_SetRate(44100)", "BASS_ASIO_Start(0)"}));
  ASSERT_TRUE(sinks[0].WaitForBytes(88200));
  StopAll();

  VCARD_CHANNEL_STATE card{};
  ASSERT_EQ(vcard_channel_state(1, 0, &card), 1);
  EXPECT_EQ(card.format, 16);
  EXPECT_EQ(card.rate, 44100.0);
  const std::vector<uint8_t> first = sinks[0].Bytes();
  ASSERT_LE(first.size(), card.bytesAsked);
  EXPECT_EQ(CounterBreak(first, 0), -1);
  for (int32_t size : sinks[0].Sizes()) {
    EXPECT_GE(size, 1);
    EXPECT_LE(size, 2048);
  }
  EXPECT_EQ(sinks[0].Addresses().size(), 1u);
  const std::set<std::thread::id> threads = sinks[0].Threads();
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());

  // The card restarts its counter at the next enable; what it produced before
  // and was still in the ring comes first.
  const size_t leftover = static_cast<size_t>(card.bytesAsked) - first.size();
  Attach(block);
  StartAll();
  ASSERT_TRUE(sinks[0].WaitForBytes(first.size() + leftover + kPeriodBytes));
  StopAll();
  const std::vector<uint8_t> all = sinks[0].Bytes();
  const std::vector<uint8_t> firstRun(all.begin(), all.begin() + first.size() + leftover);
  EXPECT_EQ(CounterBreak(firstRun, 0), -1) << leftover << " bytes left from the first run";
  EXPECT_EQ(CounterBreak(all, 0, firstRun.size()), -1);
}

// Two periods and ten bytes in the ring at once: three deliveries of 2,048,
// 2,048 and 10 bytes, all from the same buffer.
TEST_F(Capture, DeliveriesSplitInto2048_2048_10FromOneBuffer) {
  Stepped();
  vcard_set_default_buffer(2053);
  IOM_STREAM* block = Open(0);
  Attach(block);
  StartAll();
  Step(1);
  ASSERT_TRUE(sinks[0].WaitForBytes(4106));
  StopAll();
  EXPECT_EQ(sinks[0].Sizes(), (std::vector<int32_t>{2048, 2048, 10}));
  EXPECT_EQ(sinks[0].Addresses().size(), 1u);
  EXPECT_EQ(CounterBreak(sinks[0].Bytes(), 0), -1);
}

// Without a dataCallback the stream runs and its ring is emptied all the same:
// the next run with a callback starts with the card's fresh counter, not with
// old bytes.
TEST_F(Capture, WithoutCallbackTheRingIsStillEmptied) {
  Stepped();
  IOM_STREAM* block = Open(0);
  block->dataCallback = nullptr;
  Attach(block);
  StartAll();
  Step(3);
  StopAll();
  EXPECT_EQ(sinks[0].Calls(), 0u);

  block->dataCallback = Deliver;
  Attach(block);
  StartAll();
  Step(1);
  ASSERT_TRUE(sinks[0].WaitForBytes(kPeriodBytes));
  StopAll();
  EXPECT_EQ(sinks[0].Bytes(), Counter(0, kPeriodBytes));
}

// A stream attached twice and started by two StartAll calls has one worker and
// one channel enable: every byte is delivered once.
TEST_F(Capture, ASecondStartDoesNothing) {
  Stepped();
  IOM_STREAM* block = Open(0);
  Attach(block);
  Attach(block);
  StartAll();
  StartAll();
  EXPECT_EQ(Calls("BASS_ASIO_ChannelEnable"), (Lines{"BASS_ASIO_ChannelEnable(1, 0, ptr, ptr)"}));
  Step(2);
  ASSERT_TRUE(sinks[0].WaitForBytes(2 * kPeriodBytes));
  StopAll();
  EXPECT_EQ(sinks[0].Bytes(), Counter(0, 2 * kPeriodBytes));
  EXPECT_EQ(sinks[0].Threads().size(), 1u);
}

// Bytes that reach the ring after the worker's last drain stay there through
// Halt and are delivered first by the next worker. The card is made to keep
// running through StopAll (its Stop, ChannelReset and Free fail), so that a
// period can run between the two runs.
TEST_F(Capture, HaltAttachAgainAndStartDeliversTheBytesLeftFromTheRunBefore) {
  Stepped();
  IOM_STREAM* block = Open(0);
  Attach(block);
  StartAll();
  Step(1);
  ASSERT_TRUE(sinks[0].WaitForBytes(kPeriodBytes));

  harness_fault_set("BASS_ASIO_Stop", 0, 1);
  harness_fault_set("BASS_ASIO_ChannelReset", 0, 1);
  harness_fault_set("BASS_ASIO_Free", 0, 1);
  StopAll();
  Step(1); // into the ring of the halted stream
  EXPECT_EQ(sinks[0].Bytes().size(), kPeriodBytes);

  Attach(block);
  StartAll(); // the card re-enables the channel and restarts its counter
  Step(1);
  ASSERT_TRUE(sinks[0].WaitForBytes(3 * kPeriodBytes));
  StopAll();
  std::vector<uint8_t> expected = Counter(0, 2 * kPeriodBytes);
  const std::vector<uint8_t> fresh = Counter(0, kPeriodBytes);
  expected.insert(expected.end(), fresh.begin(), fresh.end());
  EXPECT_EQ(sinks[0].Bytes(), expected);
}

// Halt stops the device and disables the channel even when the stream never
// ran; destroying a stream that does not run calls nothing.
TEST_F(Capture, HaltOfANeverStartedStreamStillStopsAndResetsTheChannel) {
  IOM_STREAM* block = Open(1);
  Attach(block);
  test_support::ClearJournal();
  StopAll();
  EXPECT_EQ(Calls(), (Lines{"BASS_ASIO_Stop()", "BASS_ASIO_ChannelReset(1, 1, 1)",
                            "BASS_ASIO_Free()", "BASS_Free()"}));
  test_support::ClearJournal();
  Close(block);
  EXPECT_EQ(block->moduleStream, nullptr);
  EXPECT_TRUE(Calls().empty());
}

// Halt reads the block's channel afresh; when the host moved the stream while
// it ran, the channel that still carries it is disabled as well, so that no
// procedure of the stream survives the halt.
TEST_F(Capture, HaltAfterAChannelChangeDisablesBothChannels) {
  Stepped();
  IOM_STREAM* block = Open(0);
  Attach(block);
  StartAll();
  block->channel = 1;
  test_support::ClearJournal();
  StopAll();
  EXPECT_EQ(Calls("BASS_ASIO_ChannelReset"),
            (Lines{"BASS_ASIO_ChannelReset(1, 1, 1)", "BASS_ASIO_ChannelReset(1, 0, 1)"}));
}

// dataCallback and userData are read at the start: a callback written into
// the block while the stream runs receives nothing until the next StartAll.
TEST_F(Capture, ACallbackWrittenAfterStartAllWaitsForTheNextStartAll) {
  Stepped();
  IOM_STREAM* block = Open(0, 0);
  Attach(block);
  StartAll();
  block->userData = 1;
  Step(1);
  ASSERT_TRUE(sinks[0].WaitForBytes(kPeriodBytes));
  StopAll();
  EXPECT_EQ(sinks[1].Calls(), 0u);

  Attach(block);
  StartAll();
  Step(1);
  ASSERT_TRUE(sinks[1].WaitForBytes(kPeriodBytes));
  StopAll();
  EXPECT_EQ(sinks[0].Bytes().size(), kPeriodBytes);
  EXPECT_EQ(sinks[1].Bytes(), Counter(0, kPeriodBytes));
}

// After pfnOpenStream a capture block offers exactly pfnSetParams and
// pfnGetInfo; the six playback slots are 0 whatever the host had there, and
// no other byte of the host's changes.
TEST_F(Capture, OpenStreamFillsOnlyTheTwoParameterSlots) {
  IOM_STREAM* block = NewBlock(kCapture, 0xAB);
  block->channel = 0;
  IOM_STREAM before;
  std::memcpy(&before, block, sizeof before);
  ASSERT_EQ(Driver().pfnOpenStream(Context(), block), IOM_OK);
  EXPECT_NE(block->moduleStream, nullptr);
  EXPECT_EQ(block->pfnUnsupportedA, nullptr);
  EXPECT_EQ(block->pfnGetSource, nullptr);
  EXPECT_EQ(block->pfnSetSource, nullptr);
  EXPECT_EQ(block->pfnUnsupportedB, nullptr);
  EXPECT_EQ(block->pfnPlay, nullptr);
  EXPECT_EQ(block->pfnStop, nullptr);
  EXPECT_NE(block->pfnSetParams, nullptr);
  EXPECT_NE(block->pfnGetInfo, nullptr);

  const auto* now = reinterpret_cast<const uint8_t*>(block);
  const auto* was = reinterpret_cast<const uint8_t*>(&before);
  const size_t moduleFrom = offsetof(IOM_STREAM, pfnUnsupportedA);
  const size_t moduleTo = offsetof(IOM_STREAM, dataCallback);
  const size_t streamFrom = offsetof(IOM_STREAM, moduleStream);
  const size_t streamTo = streamFrom + sizeof(void*);
  for (size_t i = 0; i < sizeof(IOM_STREAM); ++i) {
    const bool gap = i >= offsetof(IOM_STREAM, hostArea216) &&
                     i < offsetof(IOM_STREAM, hostArea216) + sizeof before.hostArea216;
    if ((i >= moduleFrom && i < moduleTo && !gap) || (i >= streamFrom && i < streamTo)) continue;
    EXPECT_EQ(now[i], was[i]) << "byte " << i;
  }
}

// GetInfo writes its six fields and nothing else: bytes 14 and 15 and
// everything from byte 22 on stay as the host left them.
TEST_F(Capture, GetInfoOfANewStreamWritesOnlyItsFields) {
  IOM_STREAM* block = Open(0);
  uint8_t bytes[32];
  std::memset(bytes, 0xCD, sizeof bytes);
  auto* params = reinterpret_cast<IOM_STREAM_PARAMS*>(bytes);
  ASSERT_EQ(block->pfnGetInfo(block, params), IOM_OK);
  EXPECT_EQ(params->valueA, 0);
  EXPECT_EQ(params->sampleRate, 44100);
  EXPECT_EQ(params->valueB, 0);
  EXPECT_EQ(params->valueC, 0);
  EXPECT_EQ(bytes[14], 0xCD);
  EXPECT_EQ(bytes[15], 0xCD);
  EXPECT_EQ(GainBits(*params), kOneBits);
  EXPECT_EQ(params->validMask, 0x18);
  for (size_t i = 22; i < sizeof bytes; ++i) EXPECT_EQ(bytes[i], 0xCD) << "byte " << i;
}

// Bit 0x10 of the mask's low byte alone lets SetParams take the gain, which
// comes back bit for bit (NaNs, negative zero and denormals included); the
// playback bits 0x01 and 0x02 change nothing, and the host's block is only read.
TEST_F(Capture, SetParamsTakesTheGainBitForBitOnlyWithBit0x10) {
  IOM_STREAM* block = Open(0);
  struct Case {
    uint16_t mask;
    uint32_t gainBits;
    uint32_t reportedBits;
  };
  const uint32_t one = kOneBits;
  const Case cases[] = {
      {0x0000, 0x40490FDB, one},        // nothing set
      {0x00EF, 0x40490FDB, one},        // every bit but the gain's
      {0x1000, 0x40490FDB, one},        // 0x10 in the high byte is not the gain
      {0x0010, 0x7FA00001, 0x7FA00001}, // a signalling NaN
      {0x0013, 0x80000000, 0x80000000}, // negative zero, with the playback bits
      {0x0110, 0x00000001, 0x00000001}, // the smallest denormal
      {0x0000, 0x3F000000, 0x00000001}, // still the last value taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mask " + std::to_string(c.mask));
    IOM_STREAM_PARAMS in{};
    in.valueA = 7;
    in.valueB = 9;
    SetGainBits(&in, c.gainBits);
    in.validMask = c.mask;
    IOM_STREAM_PARAMS copy = in;
    ASSERT_EQ(block->pfnSetParams(block, &in), IOM_OK);
    EXPECT_EQ(std::memcmp(&in, &copy, sizeof in), 0);

    IOM_STREAM_PARAMS out{};
    ASSERT_EQ(block->pfnGetInfo(block, &out), IOM_OK);
    EXPECT_EQ(GainBits(out), c.reportedBits);
    EXPECT_EQ(out.valueA, 0);
    EXPECT_EQ(out.valueB, 0);
  }
}

// The entry rule and a missing parameter block.
TEST_F(Capture, ParameterEntriesRefuseMissingBlocksStreamsAndParameters) {
  IOM_STREAM* block = Open(0);
  IOM_STREAM_PARAMS params{};
  IOM_STREAM empty{};
  EXPECT_EQ(block->pfnSetParams(nullptr, &params), IOM_E_FAIL);
  EXPECT_EQ(block->pfnGetInfo(nullptr, &params), IOM_E_FAIL);
  EXPECT_EQ(block->pfnSetParams(&empty, &params), IOM_E_FAIL);
  EXPECT_EQ(block->pfnGetInfo(&empty, &params), IOM_E_FAIL);
  EXPECT_EQ(block->pfnSetParams(block, nullptr), IOM_E_INVALIDARG);
  EXPECT_EQ(block->pfnGetInfo(block, nullptr), IOM_E_INVALIDARG);
}

// A callback that never returns: StopAll gives up on the worker after about
// 7 s and returns. The stream then runs again with a fresh worker, and the
// stuck one, once its callback returns, calls the host no more, although
// bytes were waiting in its ring.
TEST_F(Capture, AHungCallbackCostsHaltAboutSevenSecondsAndNoMoreCalls) {
  Stepped();
  IOM_STREAM* block = Open(0, 0, Hang);
  Attach(block);
  StartAll();
  Step(1);
  ASSERT_TRUE(sinks[0].WaitForCalls(1));
  Step(1); // waits in the ring behind the stuck callback

  const auto before = SteadyClock::now();
  StopAll();
  const double seconds = std::chrono::duration<double>(SteadyClock::now() - before).count();
  EXPECT_GE(seconds, 6.5);
  EXPECT_LE(seconds, 60.0);
  hangReleased = true;

  block->dataCallback = Deliver;
  block->userData = 1;
  Attach(block);
  StartAll();
  Step(1);
  ASSERT_TRUE(sinks[1].WaitForBytes(kPeriodBytes));
  StopAll();
  EXPECT_EQ(sinks[1].Bytes(), Counter(0, kPeriodBytes));
  EXPECT_EQ(sinks[0].Calls(), 1u);
}

// Where a worker can be ended from outside (Win32): StopAll gives up on a
// worker whose callback hangs while the library refuses to stop the device,
// to disable the channel and to free the device, so the card goes on calling
// the channel. What those calls reach must not be the buffers the halt let
// go of: blocks of their size that the host allocates next, filled with a
// guard value, stay untouched.
TEST_F(Capture, AGivenUpWorkersBuffersAreNotReachedWhileTheCardStillCalls) {
  if (!test_support::ThreadsCanBeTerminated()) {
    GTEST_SKIP() << "only Win32 ends a worker from outside";
  }
  Stepped();
  IOM_STREAM* block = Open(0, 0, Hang);
  Attach(block);
  StartAll();
  Step(1);
  ASSERT_TRUE(sinks[0].WaitForCalls(1));

  harness_fault_set("BASS_ASIO_Stop", 0, 1);
  harness_fault_set("BASS_ASIO_ChannelReset", 0, 1);
  harness_fault_set("BASS_ASIO_Free", 0, 1);
  StopAll();
  ASSERT_EQ(vcard_running(), 1) << "the faults were not taken";
  VCARD_CHANNEL_STATE before{};
  ASSERT_EQ(vcard_channel_state(1, 0, &before), 1);
  ASSERT_EQ(before.enabled, 1);

  constexpr size_t kBlocks = 64;
  constexpr uint8_t kGuard = 0x5A;
  std::vector<std::vector<uint8_t>> guards;
  for (size_t i = 0; i < kBlocks; ++i) guards.emplace_back(88200, kGuard);
  Step(16);
  VCARD_CHANNEL_STATE after{};
  ASSERT_EQ(vcard_channel_state(1, 0, &after), 1);
  EXPECT_EQ(after.calls, before.calls + 16) << "the card stopped calling the channel";
  size_t touched = 0;
  for (const std::vector<uint8_t>& guard : guards)
    for (uint8_t byte : guard) touched += byte != kGuard ? 1 : 0;
  EXPECT_EQ(touched, 0u) << "the card's periods wrote into buffers the halt had let go of";
  EXPECT_EQ(sinks[0].Calls(), 1u);
}

// A stream closed while its channel runs: the close makes no library call,
// the device and the other stream go on, and the card's calls for the closed
// stream's channel never reach it again (under ASan a call would touch freed
// memory).
TEST_F(Capture, CloseWithoutStopAllCutsOffOnlyItsOwnChannel) {
  IOM_STREAM* closing = Open(0, 0);
  IOM_STREAM* staying = Open(1, 1);
  Attach(closing);
  Attach(staying);
  StartAll();
  ASSERT_TRUE(sinks[0].WaitForBytes(4096));
  ASSERT_TRUE(sinks[1].WaitForBytes(4096));

  test_support::ClearJournal();
  Close(closing);
  EXPECT_EQ(closing->moduleStream, nullptr);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(vcard_running(), 1);
  VCARD_CHANNEL_STATE state{};
  ASSERT_EQ(vcard_channel_state(1, 0, &state), 1);
  EXPECT_EQ(state.enabled, 1);
  const size_t closedCalls = sinks[0].Calls();

  const size_t seen = sinks[1].Bytes().size();
  ASSERT_TRUE(sinks[1].WaitForBytes(seen + 8192));
  ASSERT_EQ(vcard_channel_state(1, 0, &state), 1);
  EXPECT_GT(state.calls, 0u) << "the card no longer calls the closed stream's channel";
  StopAll();
  EXPECT_EQ(sinks[0].Calls(), closedCalls);
  EXPECT_EQ(CounterBreak(sinks[0].Bytes(), 0), -1);
  EXPECT_EQ(CounterBreak(sinks[1].Bytes(), 0), -1);
}

} // namespace
