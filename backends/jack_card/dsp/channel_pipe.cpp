/*
 * Carries one channel's audio between its 16-bit sample procedure and its float port, a period at
 * a time. Output runs procedure, samples_, floats_, resampler, queue_, port; input runs port,
 * resampler, queue_, samples_, procedure. Without a resampler, both directions convert straight
 * between samples_ and the port. The Serve calls do a whole period, while CallOutput with
 * FinishOutput, and AddInput with DeliverInput, split it around a LaneBatch that is handed the
 * conversion. All buffers are sized at creation.
 */
#include "dsp/channel_pipe.h"

#include <cstring>
#include <new>

#include "dsp/resampler_choice.h"
#include "dsp/sample_format.h"

namespace jcard {

std::unique_ptr<ChannelPipe> ChannelPipe::Create(bool input, uint64_t channelRate,
                                                 uint64_t serverRate, int quality) {
  try {
    // Sizes samples_ and floats_ for the longest period, so serving never has to grow them.
    const size_t channelFrames = RatePacer::Most(channelRate, serverRate, kMaxPeriod);
    if (channelRate == serverRate) {
      return std::unique_ptr<ChannelPipe>(
          new ChannelPipe(channelRate, serverRate, nullptr, channelFrames, 0));
    }
    std::unique_ptr<Resampler> resampler = input
                                               ? CreateResampler(serverRate, channelRate, quality)
                                               : CreateResampler(channelRate, serverRate, quality);
    if (resampler == nullptr) return nullptr;
    // The queue is at the channel's rate for an input, the server's for an
    // output; it holds the margin, a period's output of the resampler and
    // slack for its wavering.
    const size_t periodFrames = input ? channelFrames : kMaxPeriod;
    // For an output this is 8 + 2 * (8192 + 8) = 16408 frames.
    const size_t queueFrames = kMargin + 2 * (periodFrames + kMargin);
    std::unique_ptr<ChannelPipe> pipe(
        new ChannelPipe(channelRate, serverRate, std::move(resampler), channelFrames, queueFrames));
    pipe->queue_.AddSilence(kMargin);
    return pipe;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// floats_ tests the member resampler_, since the parameter has been moved from by then; resampler_
// must therefore stay declared before floats_.
ChannelPipe::ChannelPipe(uint64_t channelRate, uint64_t serverRate,
                         std::unique_ptr<Resampler> resampler, size_t channelFrames,
                         size_t queueFrames)
    : pacer_(channelRate, serverRate), resampler_(std::move(resampler)), samples_(channelFrames),
      floats_(resampler_ != nullptr ? channelFrames : 0), queue_(queueFrames) {}

// If 100 frames are asked and 97 are queued, the last 3 become zeros and 8 frames of silence are
// queued ahead of the next period's audio.
void ChannelPipe::TakeFromQueue(float* out, size_t frames) {
  const size_t taken = queue_.Take(out, frames);
  if (taken == frames) return;
  std::memset(out + taken, 0, (frames - taken) * sizeof(float));
  queue_.AddSilence(kMargin);
}

// Leaves the period's samples in samples_ and returns their count. It advances pacer_, so it may
// run only once per period. 441 frames make a length of 882 bytes; a count of 0 skips the
// procedure.
uint32_t ChannelPipe::CallProcedure(uint32_t channel, ASIO_SAMPLE_PROC* proc, void* user,
                                    uint32_t frames) {
  const uint32_t count = pacer_.Next(frames);
  const uint32_t length = 2 * count;
  auto* bytes = reinterpret_cast<uint8_t*>(samples_.data());
  std::memset(bytes, 0, length);
  if (count > 0) {
    const uint32_t written = proc(0, channel, bytes, length, user);
    // Bytes the procedure did not fill are silence.
    if (written < length) std::memset(bytes + written, 0, length - written);
  }
  return count;
}

// Process thread. Real-time: no allocation, no lock, no I/O.
void ChannelPipe::ServeOutput(uint32_t channel, ASIO_SAMPLE_PROC* proc, void* user, float* port,
                              uint32_t frames) {
  const uint32_t count = CallProcedure(channel, proc, user, frames);
  if (resampler_ == nullptr) {
    SamplesToFloats(samples_.data(), port, count);
    return;
  }
  SamplesToFloats(samples_.data(), floats_.data(), count);
  // Convert writes directly into the queue's free space, at most Room() frames; Added then makes
  // them part of the queue.
  queue_.Added(resampler_->Convert(floats_.data(), count, queue_.Tail(), queue_.Room()));
  TakeFromQueue(port, frames);
}

// Process thread. Real-time: no allocation, no lock, no I/O.
void ChannelPipe::ServeInput(uint32_t channel, ASIO_SAMPLE_PROC* proc, void* user,
                             const float* port, uint32_t frames) {
  if (resampler_ == nullptr) {
    FloatsToSamples(port, samples_.data(), frames);
    if (frames > 0) proc(1, channel, samples_.data(), 2 * frames, user);
    return;
  }
  queue_.Added(resampler_->Convert(port, frames, queue_.Tail(), queue_.Room()));
  DeliverInput(channel, proc, user, frames);
}

// Process thread, for a pipe that converts. Real-time: no allocation, no lock, no I/O.
void ChannelPipe::CallOutput(uint32_t channel, ASIO_SAMPLE_PROC* proc, void* user, uint32_t frames,
                             LaneBatch* batch) {
  const uint32_t count = CallProcedure(channel, proc, user, frames);
  SamplesToFloats(samples_.data(), floats_.data(), count);
  batch->Add(resampler_.get(), floats_.data(), count, &queue_);
}

// Comes after the batch has converted what CallOutput added; frames not yet in the queue would be
// replaced by silence.
void ChannelPipe::FinishOutput(float* port, uint32_t frames) { TakeFromQueue(port, frames); }

void ChannelPipe::AddInput(const float* port, uint32_t frames, LaneBatch* batch) {
  batch->Add(resampler_.get(), port, frames, &queue_);
}

void ChannelPipe::DeliverInput(uint32_t channel, ASIO_SAMPLE_PROC* proc, void* user,
                               uint32_t frames) {
  const uint32_t count = pacer_.Next(frames);
  if (queue_.Level() >= count) {
    // The period's frames are whole in the queue: converted where they lie.
    FloatsToSamples(queue_.Front(), samples_.data(), count);
    // Only after the conversion, which still reads the frames at Front().
    queue_.Drop(count);
  } else {
    TakeFromQueue(floats_.data(), count);
    FloatsToSamples(floats_.data(), samples_.data(), count);
  }
  if (count > 0) proc(1, channel, samples_.data(), 2 * count, user);
}

} // namespace jcard
