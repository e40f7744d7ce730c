// VCARD_DEVICES, read when the card is first used: set here before any test
// runs, so this program sees the card as a command-line user would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "asio_contract.h"
#include "virtual_card/virtual_card.h"

namespace {

const bool environmentSet =
    putenv(const_cast<char*>("VCARD_DEVICES=First\\;One:in=1,out=3;Second:in=0,initfail")) == 0;

std::string DeviceName(uint32_t index) {
  ASIO_DEVICE_INFO info{};
  return BASS_ASIO_GetDeviceInfo(index, &info) != 0 ? info.name : "(none)";
}

TEST(CardEnvironment, DevicesComeFromTheVariableAndReturnOnReset) {
  ASSERT_TRUE(environmentSet);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(DeviceName(0), "First;One");
    EXPECT_EQ(DeviceName(1), "Second");
    EXPECT_EQ(DeviceName(2), "(none)");
    ASIO_CHANNEL_INFO channel{};
    ASSERT_EQ(BASS_ASIO_Init(0), 1);
    EXPECT_EQ(BASS_ASIO_ChannelGetInfo(0, 2, &channel), 1);
    EXPECT_EQ(BASS_ASIO_ChannelGetInfo(0, 3, &channel), 0);
    EXPECT_EQ(BASS_ASIO_Free(), 1);
    EXPECT_EQ(BASS_ASIO_Init(1), 0);

    vcard_clear_devices();
    EXPECT_EQ(DeviceName(0), "(none)");
    vcard_reset();
  }
}

} // namespace
