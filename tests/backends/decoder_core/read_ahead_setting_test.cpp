// The read-ahead setting's text: decimal milliseconds, 0 to the maximum.
#include <gtest/gtest.h>

#include "decoder/read_ahead_setting.h"

namespace {

using decoder_library::kMaxReadAheadMilliseconds;
using decoder_library::ParseReadAheadMilliseconds;

// Runs a table of texts through the parser and checks both the verdict and the output value, which
// must stay as it was whenever the text, or a null pointer, is refused.
TEST(ReadAheadSettingTest, TakesDecimalMillisecondsUpToTheMaximumOnly) {
  struct Case {
    const char* text;
    bool taken;
    uint32_t milliseconds;
  };
  // 4294967296 is 2^32 and would wrap to an acceptable 0 in 32 bits; the twenty nines exceed 64
  // bits too.
  const Case cases[] = {
      {"0", true, 0},
      {"300", true, 300},
      {"0050", true, 50},
      {"10000", true, 10000},
      {"10001", false, 0},
      {"4294967296", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {"-1", false, 0},
      {"+5", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"5ms", false, 0},
      {"0x10", false, 0},
      {"1.5", false, 0},
  };
  static_assert(kMaxReadAheadMilliseconds == 10000, "the table's bounds");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A start value that no row expects, so a write on refusal shows.
    uint32_t milliseconds = 12345;
    EXPECT_EQ(ParseReadAheadMilliseconds(c.text, &milliseconds), c.taken);
    EXPECT_EQ(milliseconds, c.taken ? c.milliseconds : 12345u) << "untouched when refused";
  }
  uint32_t milliseconds = 7;
  EXPECT_FALSE(ParseReadAheadMilliseconds(nullptr, &milliseconds));
  EXPECT_EQ(milliseconds, 7u);
}

} // namespace
