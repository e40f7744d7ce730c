// The channel names the card makes of JACK's port names for the 32-byte field.
#include <gtest/gtest.h>

#include <set>

#include "server/channel_names.h"

namespace {

// Each case passes its port list through ChannelNames with a limit of 31 bytes, which leaves one
// byte of the field for the terminating zero.
TEST(JackChannelNames, EachNameFitsAndNoneRepeats) {
  struct Case {
    const char* what;
    std::vector<std::string> ports;
    std::vector<std::string> names;
  };
  // The number after # is the port's place in the list, counted from 1, and it counts towards the
  // limit: 29 bytes of port name plus "#1" make 31. The UTF-8 case is 32 bytes long, and a plain
  // cut at 31 would keep the first byte of a two-byte character, so 30 remain.
  const Case cases[] = {
      {"short names stay whole",
       {"system:capture_1", "system:capture_2"},
       {"system:capture_1", "system:capture_2"}},
      {"a long name gives its port's own name",
       {"Built-in Audio Analog Stereo:playback_FL", "Built-in Audio Analog Stereo:playback_FR"},
       {"playback_FL", "playback_FR"}},
      {"the same port name of two devices ends in the channel's number",
       {"Built-in Audio Analog Stereo:playback_FL", "system:playback_1",
        "USB Audio Interface Multichannel:playback_FL"},
       {"playback_FL#1", "system:playback_1", "playback_FL#3"}},
      {"a long port name is cut to make room for its number",
       {"device:a_port_name_much_longer_than_the_field_1",
        "device:a_port_name_much_longer_than_the_field_2"},
       {"a_port_name_much_longer_than_#1", "a_port_name_much_longer_than_#2"}},
      {"a name without a client is cut", {std::string(40, 'x')}, {std::string(31, 'x')}},
      {"a cut does not split a UTF-8 sequence",
       {std::string(30, 'a') + "\xc3\xa9"},
       {std::string(30, 'a')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> names = jcard::ChannelNames(c.ports, 31);
    EXPECT_EQ(names, c.names);
    for (const std::string& name : names) EXPECT_LE(name.size(), 31u) << name;
    // A set drops duplicates, so equal sizes mean that no name repeats.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  }
}

} // namespace
