// The conversions of one direction's lanes in one period, run together: lanes
// that stand at the same point of the same polyphase filter (channels enabled
// together at the same rate, as a host starts them) are converted in one pass
// with their frames side by side, so that each coefficient is loaded once for
// all of them; any other lane converts on its own.
//
// Threads: built outside the process callback; Add and Run on the process
// thread, allocating nothing.
#ifndef BACKENDS_JACK_CARD_DSP_LANE_BATCH_H
#define BACKENDS_JACK_CARD_DSP_LANE_BATCH_H

#include <cstddef>
#include <vector>

#include "dsp/resampler.h"
#include "dsp/sample_queue.h"

namespace jcard {

class LaneBatch {
public:
  // Lanes converted in one pass at most, and at least: fewer leave the
  // vector lanes idle and cost more than converting each on its own.
  static constexpr size_t kMostTogether = 64;
  static constexpr size_t kLeastTogether = 24;

  // Room for `lanes` conversions a period. Throws std::bad_alloc.
  explicit LaneBatch(size_t lanes);

  // Converts `frames` frames of `in` into the tail of `queue` at Run.
  void Add(Resampler* resampler, const float* in, size_t frames, SampleQueue* queue);
  void Run();

private:
  // Interleaved frames a pass holds: the filter's past and the period's.
  static constexpr size_t kRows = 1536;

  struct Job {
    Resampler* resampler;
    const float* in;
    size_t frames;
    SampleQueue* queue;
    bool done;
  };
  // Gathers the lanes in step with job `first` into group_; returns how many.
  size_t Gather(size_t first);
  void RunTogether(size_t count);

  std::vector<Job> jobs_;
  size_t count_ = 0;
  std::vector<size_t> group_;
  std::vector<const float*> histories_;
  std::vector<float*> outs_;
  std::vector<size_t> capacities_;
  std::vector<float> storage_;
  float* interleaved_ = nullptr; // kRows frames of kMostTogether lanes, 32-byte aligned
};

} // namespace jcard

#endif
