// Handles looked up while other threads create and free streams, as the
// ASIO library's thread reads a stream that a host thread frees: a read of
// a live handle gives that stream's samples, one of a freed handle the
// error, and nothing reads a stream after its free returned (ThreadSanitizer
// and AddressSanitizer watch the builds that have them).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "decoder/decoder_control.h"
#include "decoder_contract.h"
#include "wav_file.h"

namespace {

constexpr int kSlots = 8;
constexpr int kRounds = 400;

// Every sample of the file is this one: a read of any live stream gives it.
constexpr int16_t kLevel = 1234;

TEST(DecoderHandles, LookUpsRaceWithCreationsAndFreesAndSeeOnlyLiveStreams) {
  const std::string path = test_support::TempPath("handles.wav");
  ASSERT_TRUE(test_support::WriteWav16(path, 44100, 1, std::vector<int16_t>(20000, kLevel)));
  std::atomic<DECODER_HANDLE> slots[kSlots];
  for (auto& slot : slots) slot.store(0);
  std::atomic<bool> done{false};
  std::atomic<int> wrongSamples{0};
  std::atomic<int> wrongResults{0};
  std::atomic<int> liveReads{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&, r] {
      std::mt19937 random(static_cast<uint32_t>(r));
      int16_t buffer[256];
      while (!done.load()) {
        const DECODER_HANDLE handle = slots[random() % kSlots].load() + random() % 2;
        const uint32_t active = BASS_ChannelIsActive(handle);
        if (active != 0 && active != DECODER_ACTIVE_PLAYING) wrongResults.fetch_add(1);
        const uint32_t got = BASS_ChannelGetData(handle, buffer, sizeof buffer);
        if (got == DECODER_DATA_ERROR) continue;
        if (got > sizeof buffer || got % 2 != 0) {
          wrongResults.fetch_add(1);
          continue;
        }
        liveReads.fetch_add(1);
        for (uint32_t n = 0; n < got / 2; ++n)
          if (buffer[n] != kLevel) wrongSamples.fetch_add(1);
      }
    });
  }
  std::vector<std::thread> owners;
  for (int o = 0; o < 2; ++o) {
    owners.emplace_back([&, o] {
      std::mt19937 random(static_cast<uint32_t>(100 + o));
      for (int round = 0; round < kRounds; ++round) {
        auto& slot = slots[random() % kSlots];
        const DECODER_HANDLE created =
            BASS_StreamCreateFile(0, path.c_str(), 0, 0, DECODER_STREAM_FLAGS);
        if (created == 0) wrongResults.fetch_add(1);
        const DECODER_HANDLE old = slot.exchange(created);
        if (old != 0 && BASS_StreamFree(old) == 0) wrongResults.fetch_add(1);
        int16_t after[4];
        if (old != 0 && BASS_ChannelGetData(old, after, sizeof after) != DECODER_DATA_ERROR)
          wrongResults.fetch_add(1);
      }
    });
  }
  for (std::thread& owner : owners) owner.join();
  done.store(true);
  for (std::thread& reader : readers) reader.join();
  for (auto& slot : slots) {
    if (slot.load() != 0) {
      EXPECT_NE(BASS_StreamFree(slot.load()), 0);
    }
  }
  std::remove(path.c_str());

  EXPECT_EQ(wrongResults.load(), 0);
  EXPECT_EQ(wrongSamples.load(), 0);
  EXPECT_GT(liveReads.load(), 0);
  EXPECT_EQ(decoder_open_streams(), 0);
}

} // namespace
