// Where, if anywhere, a recording holds the samples that were played.
#ifndef IOMHOST_COMMANDS_LOOPBACK_ANALYSIS_H
#define IOMHOST_COMMANDS_LOOPBACK_ANALYSIS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iomhost {

struct LoopbackMatch {
  enum Kind {
    kNone,   // the played samples are not in the recording
    kExact,  // every played sample, unchanged, from `offset` on
    kSimilar // the played signal from `offset` on, changed on the way (gain, noise, conversion)
  };
  Kind kind = kNone;
  size_t offset = 0;      // index of the first played sample in the recording
  double correlation = 0; // normalised, of the best place; 1 for an exact match
};

// The normalised cross-correlation at which a changed copy still counts as
// the played signal.
constexpr double kSimilarCorrelation = 0.9;

// Main thread. An exact match is looked for first; otherwise the place of the
// highest normalised cross-correlation decides. `played` must not be silent.
LoopbackMatch FindPlayed(const std::vector<int16_t>& recording, const std::vector<int16_t>& played);

} // namespace iomhost

#endif
