// A host of the card alone whose procedure calls into the card from JACK's
// thread, as a host's sample procedure may: two outputs and two inputs at
// 44,100 Hz (through the resampler on a 48,000 Hz server), the first
// output's procedure pausing and unpausing the second output every period,
// then disabling the inputs, stopping the card (the host starts it again)
// and at last freeing it, all from inside the procedure.
//
//   card_host
//
// Prints "inside calls failed: <n>" and exits 0 when every call succeeded.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <initializer_list>

#include "asio_contract.h"
#include "wait_until.h"

namespace {

constexpr uint64_t kDisableAt = 300;
constexpr uint64_t kStopAt = 350;
constexpr uint64_t kFreeAt = 400;
constexpr auto kLimit = std::chrono::seconds(30);

std::atomic<uint64_t> calls{0};
std::atomic<int> failed{0};
std::atomic<bool> stopped{false};
std::atomic<bool> freed{false};

void Expect(ASIO_BOOL result) {
  if (result == 0) failed.fetch_add(1);
}

// JACK's process thread. Real-time: atomics and card calls only.
uint32_t AUDIO_CALL CallingProc(ASIO_BOOL, uint32_t, void* buffer, uint32_t length, void*) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (uint32_t n = 0; n < length; ++n) bytes[n] = 0;
  const uint64_t call = calls.fetch_add(1) + 1;
  Expect(BASS_ASIO_ChannelPause(0, 1));
  Expect(BASS_ASIO_ChannelReset(0, 1, ASIO_RESET_UNPAUSE));
  if (call == kDisableAt) {
    Expect(BASS_ASIO_ChannelEnable(1, 1, nullptr, nullptr));
    Expect(BASS_ASIO_ChannelReset(1, 0, ASIO_RESET_DISABLE | ASIO_RESET_UNPAUSE));
  }
  if (call == kStopAt) {
    Expect(BASS_ASIO_Stop());
    stopped.store(true);
  }
  if (call == kFreeAt) {
    Expect(BASS_ASIO_Free());
    freed.store(true);
  }
  return length;
}

uint32_t AUDIO_CALL SilentProc(ASIO_BOOL input, uint32_t, void* buffer, uint32_t length, void*) {
  if (input != 0) return 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (uint32_t n = 0; n < length; ++n) bytes[n] = 0;
  return length;
}

bool WaitFor(const std::atomic<bool>& flag) {
  return test_support::WaitUntil([&flag] { return flag.load(); }, kLimit);
}

int Fail(const char* what) {
  std::fprintf(stderr, "card_host: %s failed\n", what);
  return 1;
}

} // namespace

int main() {
  ASIO_DEVICE_INFO info{};
  if (!BASS_ASIO_GetDeviceInfo(0, &info) || !BASS_ASIO_Init(0)) return Fail("Init");
  for (ASIO_BOOL input : {0, 1}) {
    for (uint32_t channel : {0u, 1u}) {
      ASIO_SAMPLE_PROC* proc = input == 0 && channel == 0 ? &CallingProc : &SilentProc;
      if (!BASS_ASIO_ChannelEnable(input, channel, proc, nullptr) ||
          !BASS_ASIO_ChannelSetRate(input, channel, 44100))
        return Fail("ChannelEnable");
    }
  }
  if (!BASS_ASIO_Start(0)) return Fail("Start");
  if (!WaitFor(stopped)) return Fail("the stop from inside");
  if (!BASS_ASIO_Start(0)) return Fail("Start after the stop");
  if (!WaitFor(freed)) return Fail("the free from inside");
  // The next call from this thread closes the client the procedure let go.
  BASS_ASIO_GetDeviceInfo(0, &info);
  std::printf("inside calls failed: %d\n", failed.load());
  return failed.load() == 0 ? 0 : 1;
}
