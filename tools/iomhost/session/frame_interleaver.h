// The samples of several capture streams, one per channel, made the frames
// of one file: each stream's samples wait in its lane until every lane has
// them, then go out interleaved. Main thread only: the lanes are fed from
// the streams' sample queues, which the capture workers fill.
#ifndef IOMHOST_SESSION_FRAME_INTERLEAVER_H
#define IOMHOST_SESSION_FRAME_INTERLEAVER_H

#include <cstdint>
#include <vector>

#include "session/capture_context.h"

namespace iomhost {

class FrameInterleaver {
public:
  explicit FrameInterleaver(size_t channels);
  FrameInterleaver(const FrameInterleaver&) = delete;
  FrameInterleaver& operator=(const FrameInterleaver&) = delete;

  // Where channel `lane`'s samples go, in order.
  SampleSink* Lane(size_t lane) { return &lanes_[lane]; }
  // Hands `target` the frames that every lane has, interleaved; false when
  // it refuses them.
  bool Flush(SampleSink* target);
  // Frames handed on.
  uint64_t Frames() const { return frames_; }

private:
  struct LaneBuffer final : SampleSink {
    bool Consume(const int16_t* samples, size_t count) override {
      pending.insert(pending.end(), samples, samples + count);
      return true;
    }
    std::vector<int16_t> pending;
  };

  std::vector<LaneBuffer> lanes_;
  std::vector<int16_t> interleaved_;
  uint64_t frames_ = 0;
};

} // namespace iomhost

#endif
