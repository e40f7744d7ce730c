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
#ifndef BACKENDS_JACK_CARD_DSP_CHANNEL_PIPE_H
#define BACKENDS_JACK_CARD_DSP_CHANNEL_PIPE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "asio_contract.h"
#include "dsp/lane_batch.h"
#include "dsp/rate_pacer.h"
#include "dsp/resampler.h"
#include "dsp/sample_queue.h"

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

  // The same in steps, so that a period converts the lanes of a direction
  // together (LaneBatch) between the procedures and the ports. For a pipe
  // that converts: an output calls its procedure and adds its conversion
  // (CallOutput), then fills the port (FinishOutput) after the batch ran; an
  // input adds its conversion (AddInput), then calls its procedure
  // (DeliverInput).
  bool Converts() const { return resampler_ != nullptr; }
  void CallOutput(uint32_t channel, ASIO_SAMPLE_PROC* proc, void* user, uint32_t frames,
                  LaneBatch* batch);
  void FinishOutput(float* port, uint32_t frames);
  void AddInput(const float* port, uint32_t frames, LaneBatch* batch);
  void DeliverInput(uint32_t channel, ASIO_SAMPLE_PROC* proc, void* user, uint32_t frames);

private:
  ChannelPipe(uint64_t channelRate, uint64_t serverRate, std::unique_ptr<Resampler> resampler,
              size_t channelFrames, size_t queueFrames);
  // Fills `out` with `frames` frames from the queue, silence for any shortfall.
  void TakeFromQueue(float* out, size_t frames);
  // The period's frames from the procedure into samples_; returns how many.
  uint32_t CallProcedure(uint32_t channel, ASIO_SAMPLE_PROC* proc, void* user, uint32_t frames);

  RatePacer pacer_;
  std::unique_ptr<Resampler> resampler_; // null: the channel runs at the server's rate
  std::vector<int16_t> samples_; // what the procedure sees, one period at the channel's rate
  std::vector<float> floats_;    // the same as floats, for the resampler
  SampleQueue queue_;
};

} // namespace jcard

#endif
