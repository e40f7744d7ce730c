// The port lists of JCARD_INPUTS and JCARD_OUTPUTS.
#include <gtest/gtest.h>

#include "settings.h"

namespace {

TEST(JackCardSettings, APortListKeepsEachPlaceAndTrimsTheNames) {
  struct Case {
    const char* text;
    std::vector<std::string> ports;
  };
  const Case cases[] = {
      {nullptr, {}},
      {"", {}},
      {"  ", {}},
      {"system:capture_1", {"system:capture_1"}},
      {"a:out, b:out", {"a:out", "b:out"}},
      // An empty place leaves that channel to the wiring.
      {",b:out", {"", "b:out"}},
      {"a:out,,c:out,", {"a:out", "", "c:out", ""}},
      // Desktop names hold spaces.
      {" Built-in Audio Analog Stereo:capture_FL ,x:y",
       {"Built-in Audio Analog Stereo:capture_FL", "x:y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(unset)");
    EXPECT_EQ(jcard::ParsePortList(c.text), c.ports);
  }
}

} // namespace
