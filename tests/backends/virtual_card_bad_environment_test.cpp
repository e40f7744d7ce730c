// A malformed VCARD_DEVICES leaves the card with its default device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "asio_contract.h"
#include "virtual_card/virtual_card.h"

namespace {

// The source comes before the fault, so a parser that kept what it had read
// would leave the device counting.
const bool environmentSet =
    putenv(const_cast<char*>("VCARD_DEVICES=Broken:source=counter,in=lots")) == 0;

uint32_t AUDIO_CALL ConstantProc(ASIO_BOOL, uint32_t, void* buffer, uint32_t length, void*) {
  // Test procedure: writes a constant, no allocation, no wait.
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  for (uint32_t n = 0; n < length; ++n) bytes[n] = 0x11;
  return length;
}

uint32_t AUDIO_CALL CaptureProc(ASIO_BOOL, uint32_t, void* buffer, uint32_t length, void* user) {
  // Test procedure: allocates to keep what it saw, which a real-time one must not.
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  auto* kept = static_cast<std::vector<uint8_t>*>(user);
  kept->insert(kept->end(), bytes, bytes + length);
  return 0;
}

TEST(CardEnvironment, MalformedVariableGivesTheDefaultDevice) {
  ASSERT_TRUE(environmentSet);
  ASIO_DEVICE_INFO info{};
  ASSERT_EQ(BASS_ASIO_GetDeviceInfo(0, &info), 1);
  EXPECT_STREQ(info.name, "Virtual Card");
  EXPECT_EQ(BASS_ASIO_GetDeviceInfo(1, &info), 0);

  // Its inputs loop back, as the default device's do.
  std::vector<uint8_t> heard;
  vcard_set_stepped(1);
  ASSERT_EQ(BASS_ASIO_Init(0), 1);
  ASSERT_EQ(BASS_ASIO_ChannelEnable(0, 0, ConstantProc, nullptr), 1);
  ASSERT_EQ(BASS_ASIO_ChannelEnable(1, 0, CaptureProc, &heard), 1);
  ASSERT_EQ(BASS_ASIO_Start(0), 1);
  ASSERT_EQ(vcard_step(1), 1);
  BASS_ASIO_Free();
  EXPECT_EQ(heard, std::vector<uint8_t>(512, 0x11));
}

} // namespace
