// The virtual card's device model as the contract shows it: enumeration,
// channel names, devices of every shape, and the VCARD_DEVICES text form.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "asio_contract.h"
#include "virtual_card/virtual_card.h"

namespace {

// One device as the module's probe sees it.
struct Observed {
  std::string name;
  std::string driver;
  int inputs = 0;
  int outputs = 0;
  // Set when BASS_ASIO_Init refuses the device; both channel counts then stay 0, whatever was
  // configured.
  bool initFails = false;
  // Set when the device starts but a step runs no period. Both flags default to false, so a table
  // row can end after its channel counts.
  bool clockNeverStarts = false;

  bool operator==(const Observed& o) const {
    return name == o.name && driver == o.driver && inputs == o.inputs && outputs == o.outputs &&
           initFails == o.initFails && clockNeverStarts == o.clockNeverStarts;
  }
};

std::ostream& operator<<(std::ostream& out, const Observed& o) {
  return out << '"' << o.name << "\" driver \"" << o.driver << "\" in " << o.inputs << " out "
             << o.outputs << (o.initFails ? " initfail" : "")
             << (o.clockNeverStarts ? " noclock" : "");
}

// The first refused index is the count: with two inputs, 0 and 1 succeed, 2 fails, and the result
// is 2. It needs an open device; with none open, index 0 is already refused and the result is 0.
int CountChannels(bool input) {
  ASIO_CHANNEL_INFO info{};
  int n = 0;
  while (BASS_ASIO_ChannelGetInfo(input ? 1 : 0, static_cast<uint32_t>(n), &info) != 0) ++n;
  return n;
}

// Enumerates as the module does: names, then open, count, free. The names are
// read after the free, as the module reads them.
std::vector<Observed> Enumerate() {
  // Periods must come from vcard_step here, so that the clock check below gets its answer at once
  // instead of waiting on real time.
  vcard_set_stepped(1);
  std::vector<Observed> devices;
  std::vector<ASIO_DEVICE_INFO> infos;
  ASIO_DEVICE_INFO info{};
  for (uint32_t index = 0; BASS_ASIO_GetDeviceInfo(index, &info) != 0; ++index) {
    infos.push_back(info);
    Observed device;
    if (BASS_ASIO_Init(static_cast<int32_t>(index)) != 0) {
      device.inputs = CountChannels(true);
      device.outputs = CountChannels(false);
      // The start must succeed before the step is tried, so a device that refuses to start is not
      // reported as one with a stuck clock. BASS_ASIO_Free then closes the device without a stop
      // before it.
      device.clockNeverStarts = BASS_ASIO_Start(0) != 0 && vcard_step(1) == 0;
      BASS_ASIO_Free();
    } else {
      device.initFails = true;
      EXPECT_EQ(CountChannels(true) + CountChannels(false), 0) << "open after a failed init";
    }
    devices.push_back(device);
  }
  // Both vectors gained one entry per index, failed devices included, so the same n names the same
  // device. The infos hold pointers, and their text is copied only now, after the last free.
  for (size_t n = 0; n < infos.size(); ++n) {
    devices[n].name = infos[n].name;
    devices[n].driver = infos[n].driver;
  }
  return devices;
}

// Gives "(none)" for a channel that does not exist. The 0x55 fill means that a zero in name[31]
// must have been written by the call and was not there before.
std::string ChannelName(bool input, uint32_t channel) {
  ASIO_CHANNEL_INFO info;
  std::memset(&info, 0x55, sizeof info);
  if (BASS_ASIO_ChannelGetInfo(input ? 1 : 0, channel, &info) == 0) return "(none)";
  EXPECT_EQ(info.name[31], '\0');
  EXPECT_EQ(info.format, static_cast<uint32_t>(ASIO_FORMAT_16BIT));
  return std::string(info.name);
}

// The device list outlives a test, so it is put back to the default before and after each one.
class DevicesTest : public ::testing::Test {
protected:
  void SetUp() override { vcard_reset(); }
  void TearDown() override { vcard_reset(); }
};

TEST_F(DevicesTest, DefaultIsOneCardWithTwoInputsAndTwoOutputs) {
  EXPECT_EQ(Enumerate(), (std::vector<Observed>{{"Virtual Card", "vcard", 2, 2}}));
  ASSERT_EQ(BASS_ASIO_Init(0), 1);
  EXPECT_EQ(ChannelName(true, 0), "Input 1");
  EXPECT_EQ(ChannelName(true, 1), "Input 2");
  EXPECT_EQ(ChannelName(false, 0), "Output 1");
  EXPECT_EQ(ChannelName(false, 1), "Output 2");
  EXPECT_EQ(ChannelName(false, 2), "(none)");
}

TEST_F(DevicesTest, EveryShapeOfDeviceEnumeratesAsConfigured) {
  // Device names of 63, 64 and 100 bytes must all come back whole, unlike channel names, which are
  // cut at 31.
  const std::string name63(63, 'a'), name64(64, 'b'), name100(100, 'c');
  // Bytes above 0x7F that do not form valid UTF-8 must pass through unchanged.
  const std::string eightBit = "\xe9t\xe9 \x80\xff card";
  const std::vector<Observed> expected = {
      {"Both", "vcard", 2, 2},
      {"Inputs only", "vcard", 3, 0},
      {"Outputs only", "other driver", 0, 5},
      {"None", "vcard", 0, 0},
      {"Wide", "vcard", 100, 70},
      {"", "vcard", 1, 1},
      {name63, "vcard", 1, 0},
      {name64, "vcard", 0, 1},
      {name100, "vcard", 1, 1},
      {eightBit, "vcard", 1, 1},
      {"Both", "vcard", 2, 2},
      {"Broken", "vcard", 0, 0, true},
      {"Stuck", "vcard", 1, 1, false, true},
  };
  // The default card has to go first, so that row n of the table becomes device n.
  vcard_clear_devices();
  for (size_t n = 0; n < expected.size(); ++n) {
    VCARD_DEVICE_CONFIG config{};
    config.name = expected[n].name.c_str();
    // A null driver stands for the default, which must read back as "vcard".
    config.driver = expected[n].driver == "vcard" ? nullptr : expected[n].driver.c_str();
    config.inputs = expected[n].inputs;
    config.outputs = expected[n].outputs;
    config.initFails = expected[n].initFails;
    config.clockNeverStarts = expected[n].clockNeverStarts;
    if (config.initFails) config.inputs = config.outputs = 1; // channels it never shows
    ASSERT_EQ(vcard_add_device(&config), static_cast<int32_t>(n));
  }
  EXPECT_EQ(Enumerate(), expected);
  EXPECT_EQ(vcard_open_device(), -1);
}

TEST_F(DevicesTest, NamePointersStayValidAfterFreeAndNewDevices) {
  ASIO_DEVICE_INFO before{}, again{};
  ASSERT_EQ(BASS_ASIO_GetDeviceInfo(0, &before), 1);
  ASSERT_EQ(BASS_ASIO_Init(0), 1);
  ASSERT_EQ(BASS_ASIO_Free(), 1);
  // Fifty additions give a growing list good cause to move its storage. The check on again.name
  // below compares addresses, not text, so the first device's name must not have moved.
  for (int n = 0; n < 50; ++n) {
    VCARD_DEVICE_CONFIG config{};
    config.name = "More";
    vcard_add_device(&config);
  }
  ASSERT_EQ(BASS_ASIO_GetDeviceInfo(0, &again), 1);
  EXPECT_EQ(again.name, before.name);
  EXPECT_STREQ(before.name, "Virtual Card");
  EXPECT_STREQ(before.driver, "vcard");
}

TEST_F(DevicesTest, ChannelNamesAreCutToThirtyOneBytes) {
  const std::string exact(31, 'x');
  const std::string longer = "A channel name longer than thirty-one bytes";
  // The four inputs cover a name that just fits, one that is cut, a null that falls back to the
  // default numbered from one ("Input 3" for index 2), and bytes above 0x7F. The empty output name
  // stays empty and does not fall back.
  const char* inputs[] = {exact.c_str(), longer.c_str(), nullptr, "\xc4\xd6\xdc"};
  const char* outputs[] = {""};
  VCARD_DEVICE_CONFIG config{};
  config.name = "Named";
  config.inputs = 4;
  config.outputs = 1;
  config.inputNames = inputs;
  config.outputNames = outputs;
  vcard_clear_devices();
  ASSERT_EQ(vcard_add_device(&config), 0);
  ASSERT_EQ(BASS_ASIO_Init(0), 1);
  EXPECT_EQ(ChannelName(true, 0), exact);
  EXPECT_EQ(ChannelName(true, 1), longer.substr(0, 31));
  EXPECT_EQ(ChannelName(true, 2), "Input 3");
  EXPECT_EQ(ChannelName(true, 3), "\xc4\xd6\xdc");
  EXPECT_EQ(ChannelName(false, 0), "");
}

TEST_F(DevicesTest, InvalidConfigurationsAreRefused) {
  VCARD_DEVICE_CONFIG config{};
  EXPECT_EQ(vcard_add_device(nullptr), -1);
  // These lie just outside the accepted range of 0 to 1024. The other count is 0 each time, so
  // only the one under test can cause the refusal.
  for (int32_t count : {-1, 1025}) {
    config.inputs = count;
    config.outputs = 0;
    EXPECT_EQ(vcard_add_device(&config), -1) << count;
    config.inputs = 0;
    config.outputs = count;
    EXPECT_EQ(vcard_add_device(&config), -1) << count;
  }
  config.inputs = 1024;
  config.outputs = 1024;
  // Index 1 shows that the refused calls added nothing: only the default card, device 0, comes
  // before it. The name is null here, and that is accepted.
  EXPECT_EQ(vcard_add_device(&config), 1);
  EXPECT_EQ(vcard_configure(nullptr), -1);
}

TEST_F(DevicesTest, ReplacingDevicesClosesTheOpenOne) {
  ASSERT_EQ(BASS_ASIO_Init(0), 1);
  ASSERT_EQ(BASS_ASIO_Start(0), 1);
  // The result is the number of devices described. The old card was running, so replacing the list
  // must both stop it and close it.
  EXPECT_EQ(vcard_configure("Other:in=1"), 1);
  EXPECT_EQ(vcard_open_device(), -1);
  EXPECT_EQ(vcard_running(), 0);
  ASSERT_EQ(BASS_ASIO_Init(0), 1);
  vcard_clear_devices();
  EXPECT_EQ(vcard_open_device(), -1);
  EXPECT_EQ(Enumerate(), std::vector<Observed>{});
}

// One text and the devices it must give. The length of devices is also the result expected from
// vcard_configure.
struct TextCase {
  const char* text;
  std::vector<Observed> devices;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class DeviceTextTest : public DevicesTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(DeviceTextTest, DescribesTheDevices) {
  ASSERT_EQ(vcard_configure(GetParam().text), static_cast<int32_t>(GetParam().devices.size()));
  EXPECT_EQ(Enumerate(), GetParam().devices);
}

// A count left out is 2, so "B:out=3" has two inputs. Empty entries between semicolons are
// skipped, but ":in=0,out=0" is a device with an empty name. A backslash makes the next separator
// plain text, and \x takes two hex digits in either case. With initfail the counts read 0, since
// the device never opens.
INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceTextTest,
    ::testing::Values(
        TextCase{"", {}}, TextCase{"Solo", {{"Solo", "vcard", 2, 2}}},
        TextCase{"A:in=1,out=0;B:out=3", {{"A", "vcard", 1, 0}, {"B", "vcard", 2, 3}}},
        TextCase{";A;;B;", {{"A", "vcard", 2, 2}, {"B", "vcard", 2, 2}}},
        TextCase{":in=0,out=0", {{"", "vcard", 0, 0}}}, TextCase{"A:", {{"A", "vcard", 2, 2}}},
        TextCase{"Odd\\:name\\;here\\,\\\\:in=1", {{"Odd:name;here,\\", "vcard", 1, 2}}},
        TextCase{"\\xe9t\\xE9 card:out=1", {{"\xe9t\xe9 card", "vcard", 2, 1}}},
        TextCase{"X:driver=my drv,initfail;Y:noclock",
                 {{"X", "my drv", 0, 0, true}, {"Y", "vcard", 2, 2, false, true}}},
        TextCase{"Wide:in=1024,out=65", {{"Wide", "vcard", 1024, 65}}},
        TextCase{"Same:in=1;Same:in=2", {{"Same", "vcard", 1, 2}, {"Same", "vcard", 2, 2}}}));

class BadDeviceTextTest : public DevicesTest, public ::testing::WithParamInterface<const char*> {};

// A known device is set up first, so that a refusal can be seen to keep the old list. In
// "A:in=1;B:," the first entry is good, yet it must not be added either.
TEST_P(BadDeviceTextTest, IsRefusedAndChangesNothing) {
  ASSERT_EQ(vcard_configure("Kept:in=1"), 1);
  EXPECT_EQ(vcard_configure(GetParam()), -1);
  EXPECT_EQ(Enumerate(), (std::vector<Observed>{{"Kept", "vcard", 1, 2}}));
}

// 1025 is one above the largest count. The last three texts break the escapes: a backslash with
// nothing after it, \x with one digit, and \x followed by letters that are not hex.
INSTANTIATE_TEST_SUITE_P(Devices, BadDeviceTextTest,
                         ::testing::Values("A:in=1025", "A:in=", "A:in=x", "A:in=-1", "A:out=99999",
                                           "A:bogus", "A:in=1,,out=2", "A:in=1,", "A:in=1;B:,",
                                           "A\\", "A\\x4", "A\\xZZ:in=1"));

} // namespace
