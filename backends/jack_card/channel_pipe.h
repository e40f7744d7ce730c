// Between one channel's sample procedure and its JACK port, at one channel
// rate: the procedure is called once per period with that period's frames at
// the channel's own rate, as 16-bit samples; the port carries JACK's floats at
// the server's rate. A channel at the server's rate is converted sample by
// sample, exactly. Any other rate goes through a resampler and a queue that
// starts with a few frames of silence, so that every period finds all its
// frames although the resampler's count per period wavers by a frame; should
// it ever run short, the gap is silence and the margin is laid again.
//
// Threads: built and destroyed outside the process callback. Serve* on the
// process thread only. Real-time: they allocate nothing, take no lock, do no
// I/O; the procedure they call is the module's.
#ifndef BACKENDS_JACK_CARD_CHANNEL_PIPE_H
#define BACKENDS_JACK_CARD_CHANNEL_PIPE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "asio_contract.h"
#include "rate_pacer.h"
#include "resampler.h"
#include "sample_queue.h"
#include "settings.h"

namespace jcard {

class ChannelPipe {
public:
  // The longest period served; JACK's own limit. Longer periods are silence.
  static constexpr uint32_t kMaxPeriod = 8192;
  // Silence a converting queue starts with, in frames of the queue's rate.
  static constexpr size_t kMargin = 8;

  // Rates in millihertz; `quality` is the resampler's (Settings). Null when
  // memory or the resampler cannot be had.
  static std::unique_ptr<ChannelPipe> Create(bool input, uint64_t channelRate, uint64_t serverRate,
                                             int quality = kDefaultQuality);

  // `port` holds `frames` frames (at most kMaxPeriod): filled from the
  // procedure (output) or handed to it (input).
  void ServeOutput(uint32_t channel, ASIO_SAMPLE_PROC* proc, void* user, float* port,
                   uint32_t frames);
  void ServeInput(uint32_t channel, ASIO_SAMPLE_PROC* proc, void* user, const float* port,
                  uint32_t frames);

private:
  ChannelPipe(uint64_t channelRate, uint64_t serverRate, std::unique_ptr<Resampler> resampler,
              size_t channelFrames, size_t queueFrames);
  // Fills `out` with `frames` frames from the queue, silence for any shortfall.
  void TakeFromQueue(float* out, size_t frames);

  RatePacer pacer_;
  std::unique_ptr<Resampler> resampler_; // null: the channel runs at the server's rate
  std::vector<int16_t> samples_; // what the procedure sees, one period at the channel's rate
  std::vector<float> floats_;    // the same as floats, for the resampler
  SampleQueue queue_;
};

} // namespace jcard

#endif
