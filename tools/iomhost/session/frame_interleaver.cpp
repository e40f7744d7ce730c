/*
 * Turns uneven per-channel queues into whole frames, holding back whatever the shortest lane
 * cannot yet match.
 */
#include "session/frame_interleaver.h"

#include <algorithm>

namespace iomhost {

FrameInterleaver::FrameInterleaver(size_t channels) : lanes_(channels) {}

bool FrameInterleaver::Flush(SampleSink* target) {
  // Needs at least one lane. With 5 and 3 samples waiting, 3 frames go out and 2 samples stay in
  // the first lane.
  size_t ready = lanes_.front().pending.size();
  for (const LaneBuffer& lane : lanes_) ready = std::min(ready, lane.pending.size());
  if (ready == 0) return true;
  const size_t channels = lanes_.size();
  interleaved_.resize(ready * channels);
  for (size_t lane = 0; lane < channels; ++lane) {
    const std::vector<int16_t>& from = lanes_[lane].pending;
    for (size_t frame = 0; frame < ready; ++frame)
      interleaved_[frame * channels + lane] = from[frame];
  }
  for (LaneBuffer& lane : lanes_)
    lane.pending.erase(lane.pending.begin(), lane.pending.begin() + static_cast<long>(ready));
  if (!target->Consume(interleaved_.data(), interleaved_.size())) return false;
  // Only accepted frames are counted.
  frames_ += ready;
  return true;
}

} // namespace iomhost
