// The playback stream object: its construction and destruction, its binding to
// the host block, and the values the host stores and reads (path, parameters).
#include "playback/playback_stream.h"

#include <cstring>

#include "audio/stream_format.h"
#include "module/stream_entry.h"
#include "playback/playback_entries.h"

// Host thread (OpenStream). The events and locks are made here, once; no
// request and no play allocates anything afterwards.
CAsioOutput::CAsioOutput() : callback(static_cast<IOM_EVENT_CALLBACK>(&module::NoOpCallback)) {}

// Host thread (CloseStream, or the StartAll or StopAll that was starting or
// halting the stream when it was closed), or the stream's own worker as it
// ends after a close from inside its report.
CAsioOutput::~CAsioOutput() {
  EndReports();
  StopWorker();
  // On the worker itself nothing can wait for it: the thread is let go.
  workerThread.Release();
  // Closed before StopAll: the channel still carries this stream's procedure.
  // Once the channel is retired, no call of the procedure runs or will. A
  // channel of a device freed since is left to whoever holds it now.
  outputChannel.Retire();
  platform::ScopedLock hold(lock);
  LoadSource(SourceLoad::kFreeOnly);
}

// Host thread.
int32_t CAsioOutput::Bind(IOM_STREAM* streamBlock) {
  binding.Bind(streamBlock);
  if (streamBlock == nullptr) {
    return IOM_E_INVALIDARG;
  }
  for (const platform::Event& event : events) {
    if (!event.Valid()) {
      return IOM_E_NOMEMORY;
    }
  }
  if (!tickets.Valid() || !outputChannel.Valid()) {
    return IOM_E_NOMEMORY;
  }
  playback::InstallEntries(streamBlock);
  return IOM_OK;
}

// Any thread. The worker is asked to end at once; whoever destroys the stream
// collects it.
void CAsioOutput::Unbind() {
  binding.Unbind();
  tickets.Close();
  EndReports();
  events[quitEvent].Set();
  events[stopEvent].Set();
}

// Host thread. A path of 512 characters fits; a longer one changes nothing.
int32_t CAsioOutput::SetSource(const char* path) {
  if (path == nullptr) {
    return IOM_E_INVALIDARG;
  }
  // Counts no further than one character past the limit: the host's string
  // may end anywhere.
  size_t length = 0;
  while (length <= IOM_MAX_SOURCE_PATH && path[length] != '\0') {
    ++length;
  }
  if (length > IOM_MAX_SOURCE_PATH) {
    return IOM_E_TOOLONG;
  }
  {
    platform::ScopedLock hold(requestLock);
    std::memset(sourcePath, 0, IOM_MAX_SOURCE_PATH);
    std::memcpy(sourcePath, path, length + 1);
  }
  RequestLoad();
  return IOM_OK;
}

// Any host thread. The destination holds 513 bytes; only the path and its
// terminating zero are written.
int32_t CAsioOutput::GetSource(char* destination) {
  if (destination == nullptr) {
    return IOM_E_INVALIDARG;
  }
  platform::ScopedLock hold(requestLock);
  std::memcpy(destination, sourcePath, std::strlen(sourcePath) + 1);
  return IOM_OK;
}

// Host thread. The values have no effect on playback; the call still asks the
// worker to reload, whatever the mask holds.
int32_t CAsioOutput::SetParams(const IOM_STREAM_PARAMS* params) {
  if (params == nullptr) {
    return IOM_E_INVALIDARG;
  }
  const uint8_t mask = static_cast<uint8_t>(params->validMask & 0xFF);
  if ((mask & IOM_PARAM_VALUE_A) != 0) {
    valueA = params->valueA;
  }
  if ((mask & IOM_PARAM_VALUE_B) != 0) {
    valueB = params->valueB;
  }
  RequestLoad();
  return IOM_OK;
}

// Host thread. Writes the named fields only; bytes 14 to 19 stay the host's.
int32_t CAsioOutput::GetInfo(IOM_STREAM_PARAMS* params) {
  if (params == nullptr) {
    return IOM_E_INVALIDARG;
  }
  params->valueA = valueA;
  params->sampleRate = audio::kSampleRate;
  params->valueB = valueB;
  params->valueC = 0;
  params->validMask = IOM_PARAM_VALUE_A | IOM_PARAM_VALUE_B | IOM_PARAM_INFO;
  return IOM_OK;
}
