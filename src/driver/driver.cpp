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
    return Open<CAsioInput>(block);
  }
  return Open<CAsioOutput>(block);
}

// Every open stream has its place in the active set reserved, so that an
// attach of it never allocates.
template <typename Stream> int32_t CAsioDriver::Open(IOM_STREAM* block) {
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
  if (!streams.Add(stream)) {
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
  const Streams::Closing closing = streams.Forget(block->moduleStream);
  if (closing.disposal == Streams::Disposal::kNone) {
    return; // not a stream of this module: the block is left as it is
  }
  block->moduleStream = nullptr;
  streams.Dispose(closing);
}

void CAsioDriver::OpenDevice(const CAsioDevice* first, DeviceUse use) {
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
  if (use == DeviceUse::kPlayback) {
    decoder::SetUpdatePeriodZero();
    decoder::Init(first->asioIndex);
  }
}

int32_t CAsioDriver::AttachStream(IOM_STREAM* block) {
  if (block == nullptr || block->moduleStream == nullptr) {
    return IOM_E_INVALIDARG;
  }
  platform::ScopedLock hold(lock);
  const Streams::Side side = streams.Find(block->moduleStream);
  if (side == Streams::Side::kNone) {
    return IOM_E_INVALIDARG; // not a stream of this module
  }
  // The place is reserved at open; only a stream attached more often than
  // streams are open may need more, and is refused when there is none. A
  // stream closed meanwhile by another thread is refused too.
  if (side == Streams::Side::kInput) {
    OpenDevice(FirstInputDevice(), DeviceUse::kCapture);
    return streams.Attach<CAsioInput>(block->moduleStream) ? IOM_OK : IOM_E_INVALIDARG;
  }
  OpenDevice(FirstOutputDevice(), DeviceUse::kPlayback);
  return streams.Attach<CAsioOutput>(block->moduleStream) ? IOM_OK : IOM_E_INVALIDARG;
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

int32_t CAsioDriver::StartAll(int32_t) {
  platform::ScopedLock hold(lock);
  streams.Walk<CAsioInput>([](CAsioInput& stream) { stream.Start(); });
  streams.Walk<CAsioOutput>([](CAsioOutput& stream) { stream.Start(); });
  asio::Start();
  return IOM_OK;
}

int32_t CAsioDriver::StopAll(int32_t) {
  platform::ScopedLock hold(lock);
  streams.Walk<CAsioInput>([](CAsioInput& stream) { stream.Halt(); });
  streams.Walk<CAsioOutput>([](CAsioOutput& stream) { stream.Halt(); });
  streams.ClearActive();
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
  streams.ClearActive();
}
