// A malformed VCARD_DEVICES leaves the card with its default device.
#include <gtest/gtest.h>

#include <cstdlib>

#include "asio_contract.h"
#include "virtual_card/virtual_card.h"

namespace {

const bool environmentSet = putenv(const_cast<char*>("VCARD_DEVICES=Broken:in=lots")) == 0;

TEST(CardEnvironment, MalformedVariableGivesTheDefaultDevice) {
  ASSERT_TRUE(environmentSet);
  ASIO_DEVICE_INFO info{};
  ASSERT_EQ(BASS_ASIO_GetDeviceInfo(0, &info), 1);
  EXPECT_STREQ(info.name, "Virtual Card");
  EXPECT_EQ(BASS_ASIO_GetDeviceInfo(1, &info), 0);
}

} // namespace
