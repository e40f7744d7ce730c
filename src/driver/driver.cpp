#include "driver/driver.h"

#include <cstring>
#include <new>
#include <vector>

#include "audio/decoder.h"
#include "capture/capture_stream.h"
#include "devices/device.h"
#include "iom/driver_table.h"
#include "playback/playback_stream.h"

namespace {
bool IsCapture(const IOM_STREAM* block) { return block->kind == IOM_STREAM_CAPTURE; }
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
  std::memcpy(descriptor->moduleGuid, iom::kModuleGuid, sizeof descriptor->moduleGuid);
  std::memset(descriptor->moduleName, 0, sizeof descriptor->moduleName);
  std::memcpy(descriptor->moduleName, iom::kModuleName, sizeof iom::kModuleName);
  descriptor->attributeA = 1;
  descriptor->attributeB = 0;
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
  block->pfnUnsupportedA = nullptr;
  block->pfnGetSource = nullptr;
  block->pfnSetSource = nullptr;
  block->pfnSetParams = nullptr;
  block->pfnGetInfo = nullptr;
  block->pfnUnsupportedB = nullptr;
  block->pfnPlay = nullptr;
  block->pfnStop = nullptr;

  auto bind = [block](auto* stream) -> int32_t {
    if (stream == nullptr) {
      return IOM_E_NOMEMORY;
    }
    int32_t status = stream->Bind(block);
    if (status != IOM_OK) {
      delete stream;
      return status;
    }
    block->moduleStream = stream;
    return IOM_OK;
  };
  if (IsCapture(block)) {
    return bind(new (std::nothrow) CAsioInput());
  }
  return bind(new (std::nothrow) CAsioOutput());
}

void CAsioDriver::CloseStream(IOM_STREAM* block) {
  if (block == nullptr || block->moduleStream == nullptr) {
    return;
  }
  // The block's kind tells which object OpenStream made; the host keeps it
  // unchanged while the block is open. A close from the stream's own callback
  // would destroy the worker under itself: it is refused, and the host closes
  // the block later from one of its own threads.
  if (IsCapture(block)) {
    auto* stream = static_cast<CAsioInput*>(block->moduleStream);
    if (stream->OnWorkerThread()) return;
    Forget(stream);
    delete stream;
  } else {
    auto* stream = static_cast<CAsioOutput*>(block->moduleStream);
    if (stream->OnWorkerThread()) return;
    Forget(stream);
    delete stream;
  }
  block->moduleStream = nullptr;
}

void CAsioDriver::Forget(const CAsioInput* stream) {
  platform::ScopedLock hold(setLock);
  activeInputs.remove(const_cast<CAsioInput*>(stream));
}

void CAsioDriver::Forget(const CAsioOutput* stream) {
  platform::ScopedLock hold(setLock);
  activeOutputs.remove(const_cast<CAsioOutput*>(stream));
}

template <typename Stream>
std::vector<Stream*> CAsioDriver::Snapshot(const std::list<Stream*>& active) {
  platform::ScopedLock hold(setLock);
  return std::vector<Stream*>(active.begin(), active.end());
}

void CAsioDriver::OpenDevice(const CAsioDevice* first, bool forPlayback) {
  if (asioOpen != 0) {
    return;
  }
  // With no device of the stream's direction listed there is nothing to open:
  // the run stays closed and the next attach tries again.
  if (first == nullptr) {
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
  if (IsCapture(block)) {
    OpenDevice(FirstInputDevice(), false);
    platform::ScopedLock members(setLock);
    activeInputs.push_back(static_cast<CAsioInput*>(block->moduleStream));
  } else {
    OpenDevice(FirstOutputDevice(), true);
    platform::ScopedLock members(setLock);
    activeOutputs.push_back(static_cast<CAsioOutput*>(block->moduleStream));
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

// The streams are started from a copy of the active set: a start may take a
// minute, and a host callback of a running stream may meanwhile close another,
// unattached block, which must not wait for the whole start.
int32_t CAsioDriver::StartAll(int32_t) {
  platform::ScopedLock hold(lock);
  for (CAsioInput* stream : Snapshot(activeInputs)) {
    stream->Start();
  }
  for (CAsioOutput* stream : Snapshot(activeOutputs)) {
    stream->Start();
  }
  asio::Start();
  return IOM_OK;
}

// Halts from a copy of the active set, for the same reason as StartAll: a
// halt waits for the stream's worker, whose host callback may close another
// block meanwhile.
int32_t CAsioDriver::StopAll(int32_t) {
  platform::ScopedLock hold(lock);
  for (CAsioInput* stream : Snapshot(activeInputs)) {
    stream->Halt();
  }
  for (CAsioOutput* stream : Snapshot(activeOutputs)) {
    stream->Halt();
  }
  {
    platform::ScopedLock members(setLock);
    activeInputs.clear();
    activeOutputs.clear();
  }
  // Under the lock, so that a concurrent attach never sees a device that is
  // being freed as open.
  if (asioOpen != 0) {
    asio::Free();
    decoder::Free();
    asioOpen = 0;
  }
  return IOM_OK;
}

void CAsioDriver::ClearAll() {
  inputDevices.clear();
  outputDevices.clear();
  platform::ScopedLock members(setLock);
  activeInputs.clear();
  activeOutputs.clear();
}
