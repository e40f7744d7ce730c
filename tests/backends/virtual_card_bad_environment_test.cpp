// A malformed VCARD_DEVICES leaves the card with no device: not the default,
// which would record what the text did not ask for.
#include <gtest/gtest.h>

#include <cstdlib>

#include "asio_contract.h"
#include "virtual_card/virtual_card.h"

namespace {

// The device comes before the fault, so a parser that kept what it had read
// would leave it listed.
const bool environmentSet =
    putenv(const_cast<char*>("VCARD_DEVICES=Broken:source=counter,in=lots")) == 0;

TEST(CardEnvironment, MalformedVariableListsNoDevice) {
  ASSERT_TRUE(environmentSet);
  ASIO_DEVICE_INFO info{};
  EXPECT_EQ(BASS_ASIO_GetDeviceInfo(0, &info), 0);
  EXPECT_EQ(BASS_ASIO_Init(0), 0);
}

} // namespace
