// A host with one playback block on output channel 0 of the virtual card, its
// clock stepped by the test, and decoded files made for the test program.
// Every report the module makes lands in the fixture's list of reports, with
// the thread it came on and whether the channel was paused at that moment.
// The harness journal is on from the start of each test.
#ifndef TESTS_ABI_PLAYBACK_FIXTURE_H
#define TESTS_ABI_PLAYBACK_FIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <iom/iom.h>

#include "harness/harness.h"
#include "host_fixture.h"
#include "journal.h"
#include "module_loader.h"
#include "virtual_card/virtual_card.h"
#include "wait_until.h"
#include "wav_file.h"

namespace playback_test {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kBound{20000};
constexpr uint32_t kUser = 0x1234;
constexpr int32_t kPlayback = 1;

using test_support::WaitUntil;

// A file on disk and the bytes the decoder delivers for it.
struct SoundFile {
  std::string path;
  int rate = 0;
  std::vector<uint8_t> bytes; // 16-bit mono little-endian
};

inline std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  for (int16_t s : samples) {
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return out;
}

// No sample is 0, so silence can never pass for the file.
inline std::vector<int16_t> Pattern(size_t count, int step, int sign) {
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<int16_t>(sign * static_cast<int>((i * step) % 20000 + 1));
  }
  return samples;
}

inline SoundFile MakeMono(const std::string& stem, int rate, const std::vector<int16_t>& samples) {
  SoundFile file{test_support::TempPath(stem), rate, Bytes(samples)};
  EXPECT_TRUE(test_support::WriteWav16(file.path, rate, 1, samples)) << file.path;
  return file;
}

// Both channels the same: the decoder's mono mix gives the samples unchanged.
inline SoundFile MakeStereo(const std::string& stem, int rate,
                            const std::vector<int16_t>& samples) {
  std::vector<int16_t> interleaved;
  for (int16_t s : samples) {
    interleaved.push_back(s);
    interleaved.push_back(s);
  }
  SoundFile file{test_support::TempPath(stem), rate, Bytes(samples)};
  EXPECT_TRUE(test_support::WriteWav16(file.path, rate, 2, interleaved)) << file.path;
  return file;
}

// The recording is the file from byte 0, then only silence.
inline ::testing::AssertionResult IsPlayOf(const std::vector<uint8_t>& recorded,
                                           const std::vector<uint8_t>& file) {
  if (recorded.size() < file.size()) {
    return ::testing::AssertionFailure()
           << "recorded " << recorded.size() << " bytes of a " << file.size() << "-byte file";
  }
  for (size_t i = 0; i < file.size(); ++i) {
    if (recorded[i] != file[i]) {
      return ::testing::AssertionFailure()
             << "byte " << i << " is " << int(recorded[i]) << ", the file has " << int(file[i]);
    }
  }
  for (size_t i = file.size(); i < recorded.size(); ++i) {
    if (recorded[i] != 0) {
      return ::testing::AssertionFailure() << "byte " << i << " after the file is not silence";
    }
  }
  return ::testing::AssertionSuccess();
}

struct Report {
  int callback; // 0: EventA, 1: EventB
  uint32_t user;
  int32_t code;
  std::thread::id thread;
  bool channelPaused;
};

class PlaybackTest : public test_support::HostFixture {
protected:
  static inline SoundFile pattern;  // 44,100 Hz mono
  static inline SoundFile patternB; // 44,100 Hz mono, another pattern
  static inline SoundFile rate48k;  // 48,000 Hz mono
  static inline SoundFile rate22k;  // 22,050 Hz mono
  static inline SoundFile stereo;   // 44,100 Hz, two equal channels
  static inline PlaybackTest* current = nullptr;

  static void SetUpTestSuite() {
    pattern = MakeMono("pattern.wav", 44100, Pattern(4000, 37, 1));
    patternB = MakeMono("pattern_b.wav", 44100, Pattern(3000, 53, -1));
    rate48k = MakeMono("rate48k.wav", 48000, Pattern(4800, 41, 1));
    rate22k = MakeMono("rate22k.wav", 22050, Pattern(2205, 43, -1));
    stereo = MakeStereo("stereo.wav", 44100, Pattern(3500, 47, 1));
  }

  static void TearDownTestSuite() {
    for (const SoundFile* file : {&pattern, &patternB, &rate48k, &rate22k, &stereo}) {
      std::remove(file->path.c_str());
    }
  }

  static int32_t IOM_CALL EventA(uint32_t user, int32_t code) {
    current->Record(0, user, code);
    return 0;
  }
  static int32_t IOM_CALL EventB(uint32_t user, int32_t code) {
    current->Record(1, user, code);
    return 0;
  }

  void SetUp() override {
    ASSERT_TRUE(test_support::TheHost().module.Loaded()) << test_support::TheHost().module.Error();
    vcard_reset();
    test_support::ClearJournal(); // OpenCount reads it
    vcard_set_stepped(1);
    ASSERT_EQ(Driver().pfnRescanDevices(Context()), IOM_OK);
    int32_t outputs = 0;
    Driver().pfnGetOutputDeviceCount(Context(), &outputs);
    ASSERT_GE(outputs, 1);
    block.channel = 0;
    block.userData = kUser;
    block.eventCallback = EventA;
    current = this;
    ASSERT_EQ(Driver().pfnOpenStream(Context(), &block), IOM_OK);
  }

  // The hook is cleared after the close, whose report still runs it.
  void TearDown() override {
    HostFixture::TearDown();
    {
      std::lock_guard<std::mutex> hold(reportMutex);
      hook = nullptr;
    }
    current = nullptr;
  }

  // Runs on the thread that reports, inside the host's callback.
  void SetHook(std::function<void(const Report&)> body) {
    std::lock_guard<std::mutex> hold(reportMutex);
    hook = std::move(body);
  }

  // The hook runs before the report is counted: a test that has seen the
  // count it waits for knows that the hooks of those reports have returned.
  void Record(int which, uint32_t user, int32_t code) {
    VCARD_CHANNEL_STATE state{};
    vcard_channel_state(0, block.channel, &state);
    const Report report{which, user, code, std::this_thread::get_id(), state.paused != 0};
    std::function<void(const Report&)> body;
    {
      std::lock_guard<std::mutex> hold(reportMutex);
      body = hook;
    }
    if (body) {
      body(report);
    }
    {
      std::lock_guard<std::mutex> hold(reportMutex);
      reports.push_back(report);
    }
    reportChanged.notify_all();
  }

  size_t ReportCount() {
    std::lock_guard<std::mutex> hold(reportMutex);
    return reports.size();
  }
  std::vector<Report> Reports() {
    std::lock_guard<std::mutex> hold(reportMutex);
    return reports;
  }
  bool WaitReports(size_t count, milliseconds bound = kBound) {
    std::unique_lock<std::mutex> hold(reportMutex);
    return reportChanged.wait_for(hold, bound, [&] { return reports.size() >= count; });
  }

  void SetSource(const SoundFile& file) {
    ASSERT_EQ(block.pfnSetSource(&block, file.path.c_str()), IOM_OK);
  }

  static size_t OpenCount() { return test_support::JournalLines("BASS_StreamCreateFile(").size(); }

  // With a worker: the new file is opened before this returns.
  void SetSourceAndWaitForReload(const std::string& path) {
    const size_t opened = OpenCount();
    ASSERT_EQ(block.pfnSetSource(&block, path.c_str()), IOM_OK);
    ASSERT_TRUE(WaitUntil([&] { return OpenCount() > opened; })) << "no reload of " << path;
  }

  void Run() {
    ASSERT_EQ(Driver().pfnAttachStream(Context(), &block), IOM_OK);
    ASSERT_EQ(Driver().pfnStartAll(Context(), 0), IOM_OK);
  }

  VCARD_CHANNEL_STATE Channel() {
    VCARD_CHANNEL_STATE state{};
    vcard_channel_state(0, block.channel, &state);
    return state;
  }
  bool WaitUnpaused() {
    return WaitUntil([&] {
      VCARD_CHANNEL_STATE state = Channel();
      return state.enabled != 0 && state.paused == 0;
    });
  }

  void StartRecording() { vcard_record_output(vcard_open_device(), block.channel, nullptr); }
  std::vector<uint8_t> Recorded() {
    const int32_t device = vcard_open_device();
    std::vector<uint8_t> bytes(vcard_recorded_output(device, block.channel, nullptr, 0));
    bytes.resize(vcard_recorded_output(device, block.channel, bytes.data(), bytes.size()));
    return bytes;
  }

  // Runs clock periods one at a time until the condition holds.
  template <typename Predicate> bool StepUntil(Predicate predicate) {
    return WaitUntil(
        [&] {
          if (predicate()) {
            return true;
          }
          vcard_step(1);
          return false;
        },
        kBound);
  }

  // Asks for a play and steps the clock until it has been reported.
  void PlayToEnd() {
    const size_t before = ReportCount();
    ASSERT_EQ(block.pfnPlay(&block, 1), IOM_OK);
    ASSERT_TRUE(StepUntil([&] { return ReportCount() > before; })) << "the play never ended";
  }

  // Waits for the play asked for to run, then plays `periods` periods of it.
  void PlayPart(int periods) {
    ASSERT_EQ(block.pfnPlay(&block, 1), IOM_OK);
    ASSERT_TRUE(WaitUnpaused());
    ASSERT_EQ(vcard_step(periods), periods);
  }

  // Plays part of the file and stops it; the report of the stop runs `action`
  // once, on the thread that reports. Returns when the action has returned.
  void StopAndRunInTheReport(std::function<void()> action, const char* unreturned) {
    // Shared with the hook, which outlives this call.
    auto once = std::make_shared<std::atomic<bool>>(false);
    auto returned = std::make_shared<std::atomic<bool>>(false);
    SetHook([once, returned, action](const Report&) {
      if (!once->exchange(true)) {
        action();
        *returned = true;
      }
    });
    PlayPart(2);
    ASSERT_EQ(block.pfnStop(&block), IOM_OK);
    ASSERT_TRUE(WaitUntil([&] { return returned->load(); })) << unreturned;
  }

  IOM_STREAM& block = *NewBlock(kPlayback); // closed by the host fixture's TearDown
  std::mutex reportMutex;
  std::condition_variable reportChanged;
  std::vector<Report> reports;
  std::function<void(const Report&)> hook;
};

} // namespace playback_test

#endif
