// Float frames waiting between a resampler and the period that takes them,
// in a buffer of fixed size: a resampler writes at the tail, a period takes
// from the front.
//
// Threads: built outside the process callback; then one thread at a time,
// allocating nothing.
#ifndef BACKENDS_JACK_CARD_DSP_SAMPLE_QUEUE_H
#define BACKENDS_JACK_CARD_DSP_SAMPLE_QUEUE_H

#include <cstddef>
#include <vector>

namespace jcard {

class SampleQueue {
public:
  explicit SampleQueue(size_t capacity) : frames_(capacity) {}

  float* Tail() { return frames_.data() + level_; }
  size_t Room() const { return frames_.size() - level_; }
  void Added(size_t count) { level_ += count; }
  // Appends `count` frames of silence, as far as there is room.
  void AddSilence(size_t count);
  // Moves up to `count` frames from the front to `out`; returns how many.
  size_t Take(float* out, size_t count);
  // The frames at the front, for a reader that takes them in place, and the
  // dropping of `count` of them (at most Level()) once read.
  const float* Front() const { return frames_.data(); }
  void Drop(size_t count);
  size_t Level() const { return level_; }

private:
  std::vector<float> frames_;
  size_t level_ = 0;
};

} // namespace jcard

#endif
