#include "capture/capture_stream.h"

#include <cstring>

#include "audio/stream_format.h"
#include "capture/capture_core.h"
#include "capture/capture_entries.h"
#include "module/stream_entry.h"
#include "module/worker_start.h"

namespace {

constexpr uint32_t kStopWaitMs = 7000;
constexpr unsigned kTerminatedExitCode = 1;

constexpr asio::Direction kInput = asio::Direction::kInput;

} // namespace

// Host thread (OpenStream). Everything the stream will need is made here; a
// failure is reported by Bind.
CAsioInput::CAsioInput() : core(capture::CaptureCore::Create()) {}

// Host thread (CloseStream, or the StartAll or StopAll that was starting or
// halting the stream when it was closed), or the stream's own worker as it
// ends after a close from inside its callback.
CAsioInput::~CAsioInput() {
  // Closed without StopAll: the device may still run with this stream's core
  // on the channel. Once the channel is retired no call of the procedure
  // runs or will run, and only this stream's channel is touched; a channel
  // of a device freed since is left to whoever holds it now.
  inputChannel.Retire();
  StopWorker();
  if (core != nullptr) {
    core->Release();
  }
}

// Host thread.
int32_t CAsioInput::Bind(IOM_STREAM* streamBlock) {
  binding.Bind(streamBlock);
  if (streamBlock == nullptr) {
    return IOM_E_INVALIDARG;
  }
  if (core == nullptr || !inputChannel.Valid()) {
    return IOM_E_NOMEMORY;
  }
  capture::InstallEntries(streamBlock);
  return IOM_OK;
}

// Host thread. Only the gain is taken, as its bits; it is never applied.
int32_t CAsioInput::SetParams(const IOM_STREAM_PARAMS* params) {
  if (params == nullptr) {
    return IOM_E_INVALIDARG;
  }
  if ((params->validMask & IOM_PARAM_GAIN) != 0) {
    std::memcpy(&gain, &params->gain, sizeof gain);
  }
  return IOM_OK;
}

// Host thread. Writes these six fields and no other byte of the block.
int32_t CAsioInput::GetInfo(IOM_STREAM_PARAMS* params) {
  if (params == nullptr) {
    return IOM_E_INVALIDARG;
  }
  params->valueA = 0;
  params->sampleRate = audio::kSampleRate;
  params->valueB = 0;
  params->valueC = 0;
  std::memcpy(&params->gain, &gain, sizeof gain);
  params->validMask = IOM_PARAM_GAIN | IOM_PARAM_INFO;
  return IOM_OK;
}

// Host thread, under the driver's lock (StartAll). May hold its caller for up
// to 60 s while the worker comes up.
void CAsioInput::Start() {
  if (workerThread.Exists()) {
    // A rescan during the run freed the device under the running worker, and
    // the run's next attach opened it again: the channel is enabled anew.
    if (asio::Session() != startSession) {
      EnableChannel();
    }
    return;
  }
  if (core == nullptr) {
    // The last worker was given up on and kept the old core.
    core = capture::CaptureCore::Create();
    if (core == nullptr) {
      return;
    }
  }
  {
    // No worker exists, so nothing reads the delivery target while it
    // changes. A block closed meanwhile delivers nowhere.
    if (!binding.TakeCallback(&IOM_STREAM::dataCallback, &core->callback, &core->userData)) {
      core->callback = static_cast<IOM_DATA_CALLBACK>(&module::NoOpCallback);
    }
  }
  LaunchWorker();
  EnableChannel();
}

// Host thread (Start).
void CAsioInput::EnableChannel() {
  startSession = asio::Session();
  const int32_t channel = binding.Channel();
  if (inputChannel.Enable(channel, &CAsioInput::AsioInputProc, core)) {
    asio::ChannelSetFormat16(kInput, channel);
    asio::ChannelSetRate(kInput, channel, audio::kSampleRate);
    asio::SetRate(audio::kSampleRate);
  }
}

// Host thread, under the driver's lock (StopAll). Returns within about 7 s,
// whatever the host's callback does.
void CAsioInput::Halt() {
  StopWorker();
  asio::Stop();
  const int32_t channel = binding.Channel();
  const bool disabled = asio::ChannelDisable(kInput, channel);
  // The host moved the stream to another channel while it ran: the one that
  // carries the core is disabled too, so that nothing outlives the halt.
  // Where the library refused, the channel stays remembered for the
  // destruction to retire.
  int32_t enabled = 0;
  if (inputChannel.Current(&enabled) && enabled != channel) {
    inputChannel.Disable();
  } else if (disabled) {
    inputChannel.Forget();
  }
  if (coreGivenUp) {
    // Where the library refused both the stop and the disable it still calls
    // the channel: the procedure is cut off from the core before the core
    // goes. Its worker frees it when it ends.
    inputChannel.CutOff();
    core->Release();
    core = nullptr;
    coreGivenUp = false;
  }
}

// Any thread. The last channel read stays for the halt or destruction that
// may follow the close.
void CAsioInput::Unbind() {
  binding.Unbind();
  if (core != nullptr) {
    core->Abandon();
  }
}

// Host thread, from Start while no worker exists.
void CAsioInput::LaunchWorker() {
  core->startedEvent.Reset();
  core->stopEvent.Reset();
  core->stream = this;
  core->AdoptWorker();
  if (!workerThread.Start(&WorkerProc, core)) {
    core->ReleaseWorker();
    return;
  }
  core->startedEvent.Wait(module::kStartWaitMs);
}

// Host thread (Halt, destruction). A worker that has not finished 7 s after
// the stop request is ended where the platform allows it; elsewhere it is
// left to end by itself with the core, and calls the host no more. On the
// worker itself (destroying its orphaned stream) the thread is let go.
void CAsioInput::StopWorker() {
  if (!workerThread.Exists()) {
    return;
  }
  if (OnWorkerThread()) {
    workerThread.Release();
    return;
  }
  core->finishedEvent.Reset();
  core->stopEvent.Set();
  if (core->finishedEvent.Wait(kStopWaitMs)) {
    // Only its reference remains to be dropped: the end is near.
    workerThread.Wait(kStopWaitMs);
  } else {
    core->Abandon();
    if (workerThread.Terminate(kTerminatedExitCode)) {
      core->ReleaseWorker();
    }
    // A worker ended from outside may have left the ring half read; a worker
    // left running may still read it. Either way the core is not used again.
    coreGivenUp = true;
  }
  workerThread.Release();
}
