/*
 * Runs the open device: a clock thread goes through periods, in real time or on request, and calls
 * the enabled channels' procedures, outputs before inputs. Start launches ClockLoop with the
 * current run generation; Stop and CloseDevice move that generation on, and the loop ends at its
 * next check. The thread holds the mutex except while it waits or a procedure runs, so whatever
 * was read before a call may have changed after it. One condition variable serves all the waits,
 * so each waiter tests its own condition again on waking.
 */
#include "card.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

namespace vcard {
namespace {

using Clock = std::chrono::steady_clock;

// A clock that falls this far behind (a debugger, a stalled machine) starts
// afresh instead of running the missed periods back to back.
constexpr std::chrono::seconds kMaxLateness(1);

Clock::duration Seconds(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

// clockActive_ is needed as well as the id, since the system may give a finished thread's id to a
// new one.
bool Card::OnClockThread() const { return clockActive_ && std::this_thread::get_id() == clockId_; }

// Change the channel first, then call this: it waits only for the call in progress. On the clock
// thread it would be waiting for itself.
void Card::WaitChannelIdle(Lock& lock, bool input, int32_t channel) {
  if (OnClockThread()) return;
  changed_.wait(lock, [&] {
    return !procRunning_ || runningInput_ != input ||
           (channel >= 0 && runningChannel_ != static_cast<size_t>(channel));
  });
}

void Card::ReapClock(Lock& lock) {
  if (OnClockThread()) return;
  changed_.wait(lock, [this] { return !clockActive_; });
  if (clock_.joinable()) {
    // Taken out of clock_ before the lock is released, so that a second caller does not join the
    // same thread. State can change during the join; callers must check it again.
    std::thread finished = std::move(clock_);
    lock.unlock();
    finished.join();
    lock.lock();
  }
}

bool Card::Start(uint32_t bufferFrames) {
  Lock lock(mutex_);
  // Refused on the clock thread even after a Stop there, because a thread cannot join itself to
  // make way for the next.
  if (openIndex_ < 0 || started_ || OnClockThread() || bufferFrames > kMaxBuffer) return false;
  // A clock stopped from inside its own procedure may still be finishing.
  ReapClock(lock);
  if (openIndex_ < 0 || started_) return false;
  bufferFrames_ = bufferFrames != 0 ? bufferFrames : defaultBuffer_;
  started_ = true;
  ++runGeneration_;
  stepsRequested_ = stepsDone_;
  if (devices_[openIndex_]->description.clockNeverStarts) return true;
  try {
    // Assigning over a joinable thread would end the process, so the old one must be reaped by
    // now. The new thread blocks on the mutex until Start returns, and so finds clockActive_ and
    // clockId_ set.
    clock_ = std::thread(&Card::ClockLoop, this, runGeneration_);
  } catch (const std::system_error&) {
    started_ = false;
    return false;
  }
  clockActive_ = true;
  clockId_ = clock_.get_id();
  return true;
}

bool Card::Stop() {
  Lock lock(mutex_);
  const bool wasStarted = started_;
  const int32_t device = openIndex_;
  if (wasStarted) {
    started_ = false;
    ++runGeneration_;
    changed_.notify_all();
  }
  // Done even when nothing was started: an earlier Stop from inside a procedure may have left a
  // thread to join.
  ReapClock(lock);
  if (wasStarted) FlushRecordings(device);
  return wasStarted;
}

void Card::SetStepped(bool stepped) {
  Lock lock(mutex_);
  if (stepped_ == stepped) return;
  stepped_ = stepped;
  stepsRequested_ = stepsDone_;
  changed_.notify_all();
}

// Returns how many of its own periods ran. With 5 steps done and 3 asked for, first is 5 and last
// is 8; a Stop after the sixth gives 1. Requests from several threads queue up, each with its own
// range.
int32_t Card::Step(int32_t periods) {
  Lock lock(mutex_);
  if (periods <= 0 || !stepped_ || !started_ || !clockActive_ || OnClockThread()) return 0;
  const uint64_t generation = runGeneration_;
  const uint64_t first = stepsRequested_;
  stepsRequested_ += static_cast<uint64_t>(periods);
  const uint64_t last = stepsRequested_;
  changed_.notify_all();
  changed_.wait(lock,
                [&] { return stepsDone_ >= last || generation != runGeneration_ || !stepped_; });
  // Later requests may have taken stepsDone_ past last, and a stop during an earlier caller's
  // range may leave it below first, where the subtraction would wrap.
  const uint64_t done = std::min(stepsDone_, last);
  return done > first ? static_cast<int32_t>(done - first) : 0;
}

void Card::ClockLoop(uint64_t generation) {
  ClockBuffers buffers;
  Lock lock(mutex_);
  // Every channel's buffer is made before the first period, for a channel at
  // up to twice the device's rate, so that the periods allocate nothing.
  const size_t reserved = 2 * (2 * static_cast<size_t>(bufferFrames_) + 2);
  buffers.outputs.resize(outputs_.size());
  for (std::vector<uint8_t>& output : buffers.outputs) output.reserve(reserved);
  buffers.outputLengths.reserve(outputs_.size());
  buffers.input.reserve(reserved);
  // Real time: period k is due at anchor + k periods, so waits never drift.
  bool anchored = false;
  Clock::time_point anchor;
  double anchoredRate = 0;
  uint64_t sinceAnchor = 0;
  while (generation == runGeneration_) {
    if (stepped_) {
      anchored = false;
      if (stepsDone_ >= stepsRequested_) {
        changed_.wait(lock);
      } else if (RunPeriod(lock, generation, &buffers)) {
        ++stepsDone_;
        changed_.notify_all();
      }
      continue;
    }
    // A new rate needs a new anchor, or the periods already run would be counted at the new
    // length.
    if (!anchored || anchoredRate != deviceRate_) {
      anchored = true;
      anchor = Clock::now();
      anchoredRate = deviceRate_;
      sinceAnchor = 0;
    }
    // At 256 frames and 44100 Hz the first period is due after 5.8 ms and the thousandth after
    // 5.805 s. Multiplying before rounding keeps errors from adding up.
    const Clock::time_point due =
        anchor + Seconds(static_cast<double>(sinceAnchor + 1) * bufferFrames_ / deviceRate_);
    if (Clock::now() < due) {
      changed_.wait_until(lock, due);
      // Stop, SetRate and SetStepped wake this early, so the loop starts over instead of running
      // the period.
      continue;
    }
    RunPeriod(lock, generation, &buffers);
    ++sinceAnchor;
    if (Clock::now() - due > kMaxLateness) anchored = false;
  }
  clockActive_ = false;
  changed_.notify_all();
}

bool Card::RunPeriod(Lock& lock, uint64_t generation, ClockBuffers* buffers) {
  buffers->outputs.resize(outputs_.size());
  buffers->outputLengths.assign(outputs_.size(), 0);
  // Outputs first, so that a looped-back input gets this period's bytes.
  for (size_t n = 0; n < outputs_.size(); ++n) {
    // Each procedure runs without the lock and may have freed the device; openIndex_ and the
    // vectors can be used only while the generation holds.
    if (generation != runGeneration_) return false;
    CallChannel(lock, false, n, buffers);
  }
  for (size_t n = 0; n < inputs_.size(); ++n) {
    if (generation != runGeneration_) return false;
    CallChannel(lock, true, n, buffers);
  }
  if (generation != runGeneration_) return false;
  ++periodsRun_;
  return true;
}

void Card::CallChannel(Lock& lock, bool input, size_t index, ClockBuffers* buffers) {
  Channel& channel = Channels(input)[index];
  if (!channel.enabled || channel.paused) return;
  const double rate = EffectiveRate(channel);
  const size_t frames = channel.pacer.Next(bufferFrames_, rate, deviceRate_);
  const size_t length = 2 * frames;
  if (length == 0) return;
  std::vector<uint8_t>& buffer = input ? buffers->input : buffers->outputs[index];
  buffer.resize(length);
  if (input) {
    // Input n hears output n. It gets null when there is no such output, and length 0 when that
    // output was not called this period.
    const bool looped = index < buffers->outputLengths.size();
    channel.signal.Fill(devices_[openIndex_]->inputs[index], rate, buffer.data(), length,
                        looped ? buffers->outputs[index].data() : nullptr,
                        looped ? buffers->outputLengths[index] : 0);
  } else {
    std::memset(buffer.data(), 0, length);
  }
  // Copied while locked, since ChannelEnable may change them during the call.
  ASIO_SAMPLE_PROC* const proc = channel.proc;
  void* const user = channel.user;
  const uint64_t serial = deviceSerial_;
  const uint64_t enableSerial = channel.enableSerial;
  procRunning_ = true;
  runningInput_ = input;
  runningChannel_ = index;
  lock.unlock();
  const uint32_t result = proc(input ? 1 : 0, static_cast<uint32_t>(index), buffer.data(),
                               static_cast<uint32_t>(length), user);
  lock.lock();
  procRunning_ = false;
  changed_.notify_all();
  // A Free or a new enable meanwhile: the counters and recording belong to
  // something else now.
  if (serial != deviceSerial_) return;
  Channel& called = Channels(input)[index];
  if (called.enableSerial != enableSerial) return;
  // A procedure may return more than it was asked for; that counts as a full buffer.
  const size_t filled = std::min<size_t>(result, length);
  ++called.calls;
  called.bytesAsked += length;
  called.bytesReturned += filled;
  if (input) return;
  // Bytes the procedure did not fill are silence.
  std::memset(buffer.data() + filled, 0, length - filled);
  buffers->outputLengths[index] = length;
  Recording& recording = devices_[openIndex_]->recordings[index];
  if (recording.active) {
    // An exception leaving the thread's function would end the process.
    try {
      recording.bytes.insert(recording.bytes.end(), buffer.begin(), buffer.end());
      recording.rate = rate;
    } catch (const std::bad_alloc&) {
      recording.active = false; // out of memory: the recording ends, the clock goes on
    }
  }
}

} // namespace vcard
