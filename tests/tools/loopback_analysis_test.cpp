// The loopback verdict without a card: where a recording holds the played
// samples, exactly or changed on the way, and when it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "commands/loopback_analysis.h"
#include "commands/sweep_tone.h"

namespace {

using iomhost::FindPlayed;
using iomhost::LoopbackMatch;

// `played` placed at `offset` in silence, scaled and with noise of the given
// peak, as a cable between a real output and input would bring it back.
std::vector<int16_t> Recording(const std::vector<int16_t>& played, size_t offset, size_t length,
                               double gain, int noise) {
  std::vector<int16_t> recording(length, 0);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> jitter(-noise, noise);
  for (size_t i = 0; i < length; ++i) {
    double value = noise > 0 ? jitter(random) : 0;
    if (i >= offset && i - offset < played.size()) value += gain * played[i - offset];
    recording[i] = static_cast<int16_t>(std::lround(std::max(-32768.0, std::min(32767.0, value))));
  }
  return recording;
}

TEST(LoopbackAnalysis, FindsAnUnchangedCopyAtItsOffset) {
  const std::vector<int16_t> tone = iomhost::SweepTone(44100, 0.25);
  for (size_t offset : {size_t{0}, size_t{1}, size_t{4567}}) {
    SCOPED_TRACE(offset);
    LoopbackMatch match = FindPlayed(Recording(tone, offset, tone.size() + 5000, 1.0, 0), tone);
    EXPECT_EQ(match.kind, LoopbackMatch::kExact);
    EXPECT_EQ(match.offset, offset);
  }
}

TEST(LoopbackAnalysis, FindsAChangedCopyByCorrelation) {
  const std::vector<int16_t> tone = iomhost::SweepTone(44100, 0.25);
  LoopbackMatch match = FindPlayed(Recording(tone, 3210, tone.size() + 8000, 0.4, 300), tone);
  EXPECT_EQ(match.kind, LoopbackMatch::kSimilar);
  EXPECT_EQ(match.offset, 3210u);
  EXPECT_GT(match.correlation, iomhost::kSimilarCorrelation);
  EXPECT_LT(match.correlation, 1.0);
}

TEST(LoopbackAnalysis, TellsWhenThePlayedSamplesAreMissing) {
  const std::vector<int16_t> tone = iomhost::SweepTone(44100, 0.25);
  // Noise alone; the tone cut short by the end of the recording; a recording
  // shorter than the tone.
  EXPECT_EQ(FindPlayed(Recording({}, 0, tone.size() + 4000, 0, 8000), tone).kind,
            LoopbackMatch::kNone);
  EXPECT_EQ(FindPlayed(Recording(tone, 4000, tone.size() + 1000, 1.0, 0), tone).kind,
            LoopbackMatch::kNone);
  EXPECT_EQ(FindPlayed(std::vector<int16_t>(tone.begin(), tone.end() - 1), tone).kind,
            LoopbackMatch::kNone);
}

} // namespace
