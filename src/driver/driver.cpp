#include "driver/driver.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "audio/asio.h"
#include "audio/decoder.h"
#include "capture/capture_stream.h"
#include "module/identity.h"
#include "playback/playback_stream.h"

namespace {
bool IsCapture(const IOM_STREAM* block) { return block->kind == IOM_STREAM_CAPTURE; }

void ClearEntries(IOM_STREAM* block) {
  block->pfnUnsupportedA = nullptr;
  block->pfnGetSource = nullptr;
  block->pfnSetSource = nullptr;
  block->pfnSetParams = nullptr;
  block->pfnGetInfo = nullptr;
  block->pfnUnsupportedB = nullptr;
  block->pfnPlay = nullptr;
  block->pfnStop = nullptr;
}

template <typename Stream> bool Contains(const std::vector<Stream*>& streams, const void* object) {
  return std::find(streams.begin(), streams.end(), object) != streams.end();
}
} // namespace

CAsioDriver& CAsioDriver::Instance() {
  // Built on the first call, inside the host's first GetTheDriver; destroyed
  // when the library is unloaded.
  static CAsioDriver driver;
  return driver;
}

CAsioDriver::CAsioDriver() = default;

CAsioDriver::~CAsioDriver() {
  // Streams still open belong to their blocks; the device is stopped, not freed.
  if (asioOpen != 0) {
    asio::Stop();
  }
  ClearAll();
}

int32_t CAsioDriver::FillDescriptor(IOM_DRIVER* descriptor) {
  descriptor->moduleVersion[1] = 1;
  descriptor->moduleVersion[0] = 0;
  std::memcpy(descriptor->moduleGuid, module::kModuleGuid, sizeof descriptor->moduleGuid);
  std::memset(descriptor->moduleName, 0, sizeof descriptor->moduleName);
  std::memcpy(descriptor->moduleName, module::kModuleName, sizeof module::kModuleName);
  descriptor->attributeA = 1;
  descriptor->attributeB = 0;
  return IOM_OK;
}

// The host never overlaps a rescan with another driver operation.
int32_t CAsioDriver::RescanDevices() {
  ClearAll();
  // While the library holds a device it may refuse to open another, and a
  // probe would then read that device in place of the one probed: the run's
  // device, or the last run's whose free failed. It is freed first, once.
  // asioOpen stays set, so that the next StopAll still frees both libraries;
  // the run's next attach opens the device again.
  if ((asioOpen != 0 && !runDeviceFreed) || freeFailed) {
    asio::Free();
    freeFailed = false;
  }
  if (asioOpen != 0) {
    runDeviceFreed = true;
  }
  devices::Rescan(inputDevices, outputDevices);
  return IOM_OK;
}

int32_t CAsioDriver::CopyDeviceRecord(const DeviceList& list, int32_t index,
                                      IOM_DEVICE* destination) {
  if (destination == nullptr) {
    return IOM_E_INVALIDARG;
  }
  if (index < 0 || static_cast<size_t>(index) >= list.size()) {
    return IOM_E_NODEVICE;
  }
  auto it = list.begin();
  std::advance(it, index);
  std::memcpy(destination, &(*it)->record, sizeof(IOM_DEVICE));
  return IOM_OK;
}

int32_t CAsioDriver::GetInputDevice(int32_t index, IOM_DEVICE* destination) {
  return CopyDeviceRecord(inputDevices, index, destination);
}

int32_t CAsioDriver::GetOutputDevice(int32_t index, IOM_DEVICE* destination) {
  return CopyDeviceRecord(outputDevices, index, destination);
}

CAsioDevice* CAsioDriver::FirstInputDevice() const {
  return inputDevices.empty() ? nullptr : inputDevices.front().get();
}

CAsioDevice* CAsioDriver::FirstOutputDevice() const {
  return outputDevices.empty() ? nullptr : outputDevices.front().get();
}

int32_t CAsioDriver::OpenStream(IOM_STREAM* block) {
  if (block == nullptr) {
    return IOM_E_INVALIDARG;
  }
  if (block->moduleStream != nullptr) {
    return IOM_E_FAIL;
  }
  ClearEntries(block);
  if (IsCapture(block)) {
    return Open(block, inputs);
  }
  return Open(block, outputs);
}

// Every open stream has its place in the active set reserved, so that an
// attach of it never allocates.
template <typename Stream> int32_t CAsioDriver::Open(IOM_STREAM* block, StreamSet<Stream>& set) {
  Stream* stream = nullptr;
  try {
    stream = new Stream();
  } catch (const std::bad_alloc&) {
    return IOM_E_NOMEMORY;
  }
  const int32_t status = stream->Bind(block);
  if (status != IOM_OK) {
    delete stream;
    return status;
  }
  bool registered = false;
  {
    platform::ScopedLock hold(setLock);
    try {
      set.open.push_back(stream);
      registered = true;
      set.active.reserve(set.open.size());
    } catch (const std::bad_alloc&) {
      if (registered) {
        set.open.pop_back();
        registered = false;
      }
    }
  }
  if (!registered) {
    // A refused open leaves the block as it found it: no entry of the stream.
    ClearEntries(block);
    delete stream;
    return IOM_E_NOMEMORY;
  }
  block->moduleStream = stream;
  return IOM_OK;
}

void CAsioDriver::CloseStream(IOM_STREAM* block) {
  if (block == nullptr || block->moduleStream == nullptr) {
    return;
  }
  // The class OpenStream made, whatever the block's kind says now.
  CAsioInput* input = nullptr;
  CAsioOutput* output = nullptr;
  Disposal disposal = Disposal::None;
  uint64_t step = 0;
  {
    platform::ScopedLock hold(setLock);
    disposal = Forget(inputs, block->moduleStream, &input);
    if (disposal == Disposal::None) {
      disposal = Forget(outputs, block->moduleStream, &output);
    }
    step = walkSteps;
  }
  if (disposal == Disposal::None) {
    return; // not a stream of this module: the block is left as it is
  }
  block->moduleStream = nullptr;
  if (disposal == Disposal::ByWalk) {
    // The step ends the stream as a destruction does, serving what was asked
    // of it first; the walk then destroys it.
    AwaitWalkStep(step);
    return;
  }
  // Outside setLock: a destruction waits for the stream's worker, whose
  // callback may close another block meanwhile.
  if (disposal == Disposal::Now) {
    delete input;
    delete output;
  }
}

template <typename Stream>
CAsioDriver::Disposal CAsioDriver::Forget(StreamSet<Stream>& set, void* object, Stream** found) {
  const auto place = std::find(set.open.begin(), set.open.end(), object);
  if (place == set.open.end()) {
    return Disposal::None;
  }
  Stream* stream = *place;
  set.open.erase(place);
  if (walkInProgress) {
    std::replace(set.active.begin(), set.active.end(), stream, static_cast<Stream*>(nullptr));
  } else {
    set.active.erase(std::remove(set.active.begin(), set.active.end(), stream), set.active.end());
  }
  *found = stream;
  // Destroyed now, or by the walk while the close waits, the stream halts as
  // a destruction does, its last delivery or report made before the close
  // returns. Destroyed later, it lets go of the block and of the host first.
  if (walking == stream) {
    walkingClosed = true;
    if (!stream->OnWorkerThread()) {
      return Disposal::ByWalk;
    }
    stream->Unbind();
    return Disposal::ByOwnWalk;
  }
  if (stream->OnWorkerThread()) {
    stream->Unbind();
    stream->DestroyWhenWorkerEnds();
    return Disposal::ByWorker;
  }
  return Disposal::Now;
}

void CAsioDriver::OpenDevice(const CAsioDevice* first, bool forPlayback) {
  if (asioOpen != 0 && !runDeviceFreed) {
    return;
  }
  // With no device of the stream's direction listed there is nothing to open:
  // the run stays closed and the next attach tries again.
  if (first == nullptr) {
    return;
  }
  if (freeFailed) {
    // The last run's device may still be held by the library. Where the free
    // failed harmlessly (a rescan had freed the device already) this one
    // fails as harmlessly; either way it is tried once.
    asio::Free();
    freeFailed = false;
  }
  if (runDeviceFreed) {
    // A rescan freed the open run's device: it is opened again, and the
    // streams started next enable their channels on it. The decoder library
    // stays as the run's first attach left it, for StopAll to free.
    if (asio::Init(first->asioIndex) != 0) {
      runDeviceFreed = false;
    }
    return;
  }
  asioOpen = asio::Init(first->asioIndex);
  if (forPlayback) {
    decoder::SetUpdatePeriodZero();
    decoder::Init(first->asioIndex);
  }
}

int32_t CAsioDriver::AttachStream(IOM_STREAM* block) {
  if (block == nullptr || block->moduleStream == nullptr) {
    return IOM_E_INVALIDARG;
  }
  platform::ScopedLock hold(lock);
  bool input;
  {
    platform::ScopedLock members(setLock);
    input = Contains(inputs.open, block->moduleStream);
    if (!input && !Contains(outputs.open, block->moduleStream)) {
      return IOM_E_INVALIDARG; // not a stream of this module
    }
  }
  if (input) {
    OpenDevice(FirstInputDevice(), false);
    return Attach(block, inputs);
  }
  OpenDevice(FirstOutputDevice(), true);
  return Attach(block, outputs);
}

// The place is reserved at open; only a stream attached more often than
// streams are open may need more, and is refused when there is none.
template <typename Stream> int32_t CAsioDriver::Attach(IOM_STREAM* block, StreamSet<Stream>& set) {
  platform::ScopedLock members(setLock);
  const auto place = std::find(set.open.begin(), set.open.end(), block->moduleStream);
  if (place == set.open.end()) {
    return IOM_E_INVALIDARG; // closed meanwhile by another thread
  }
  try {
    set.active.push_back(*place);
  } catch (const std::bad_alloc&) {
    return IOM_E_INVALIDARG;
  }
  return IOM_OK;
}

int32_t CAsioDriver::DetachStream(IOM_STREAM* block) {
  if (block == nullptr || block->moduleStream == nullptr) {
    return IOM_E_INVALIDARG;
  }
  if (IsCapture(block)) {
    // Waits out a StartAll or StopAll in progress; the stream stays attached.
    platform::ScopedLock hold(lock);
  }
  return IOM_OK;
}

template <typename Stream, typename Step>
void CAsioDriver::Walk(StreamSet<Stream>& set, Step step) {
  for (size_t i = 0;; ++i) {
    Stream* stream = nullptr;
    {
      platform::ScopedLock hold(setLock);
      while (i < set.active.size() && set.active[i] == nullptr) {
        ++i;
      }
      if (i == set.active.size()) {
        set.active.erase(std::remove(set.active.begin(), set.active.end(), nullptr),
                         set.active.end());
        walkInProgress = false;
        return;
      }
      stream = set.active[i];
      walkInProgress = true;
      walking = stream;
      walkingClosed = false;
      ++walkSteps;
    }
    step(*stream);
    // A close that comes until `walking` is cleared leaves the stream to
    // this walk; its step counts as done once the stream is destroyed.
    bool closed = false;
    {
      platform::ScopedLock hold(setLock);
      closed = walkingClosed;
      walking = nullptr;
      walkingClosed = false;
      if (!closed) {
        walkStepsDone = walkSteps;
        walkAdvanced.Set();
      }
    }
    if (closed) {
      delete stream;
      platform::ScopedLock hold(setLock);
      walkStepsDone = walkSteps;
      walkAdvanced.Set();
    }
  }
}

void CAsioDriver::AwaitWalkStep(uint64_t step) {
  constexpr uint32_t kRecheckMs = 20;
  for (;;) {
    {
      platform::ScopedLock hold(setLock);
      if (walkStepsDone >= step) {
        return;
      }
      walkAdvanced.Reset();
    }
    // Without its event (no memory when the driver was made) the wait fails
    // at once: paced instead.
    if (!walkAdvanced.Wait(kRecheckMs) && !walkAdvanced.Valid()) {
      platform::SleepMs(1);
    }
  }
}

int32_t CAsioDriver::StartAll(int32_t) {
  platform::ScopedLock hold(lock);
  Walk(inputs, [](CAsioInput& stream) { stream.Start(); });
  Walk(outputs, [](CAsioOutput& stream) { stream.Start(); });
  asio::Start();
  return IOM_OK;
}

int32_t CAsioDriver::StopAll(int32_t) {
  platform::ScopedLock hold(lock);
  Walk(inputs, [](CAsioInput& stream) { stream.Halt(); });
  Walk(outputs, [](CAsioOutput& stream) { stream.Halt(); });
  {
    platform::ScopedLock members(setLock);
    inputs.active.clear();
    outputs.active.clear();
  }
  // Under the lock, so that a concurrent attach never sees a device that is
  // being freed as open. The decoder is freed whatever the device did.
  if (asioOpen != 0) {
    freeFailed = !asio::Free();
    decoder::Free();
    asioOpen = 0;
    runDeviceFreed = false;
  }
  return IOM_OK;
}

void CAsioDriver::ClearAll() {
  inputDevices.clear();
  outputDevices.clear();
  platform::ScopedLock members(setLock);
  inputs.active.clear();
  outputs.active.clear();
}
