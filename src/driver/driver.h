// The one driver object: the device catalogue, the active set of attached
// streams, and the ASIO device of the current run.
//
// Threads: host threads. `lock` serialises attaches, StartAll and StopAll and
// the opening of the device; StartAll and StopAll hold it while every stream
// starts or halts, so no host callback may call AttachStream, DetachStream,
// StartAll or StopAll. `setLock` guards only the structure of the two active
// lists and is held for one list operation at a time, never across a start or
// a halt, so CloseStream never waits for a run to start or stop. The device
// lists take no lock: the host never overlaps a rescan with another driver
// operation.
#ifndef DRIVER_DRIVER_H
#define DRIVER_DRIVER_H

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include <iom/iom.h>

#include "audio/asio.h"
#include "platform/platform.h"

class CAsioDevice;
class CAsioInput;
class CAsioOutput;

class CAsioDriver {
public:
  using DeviceList = std::list<std::unique_ptr<CAsioDevice>>;

  static CAsioDriver& Instance();
  virtual ~CAsioDriver();
  CAsioDriver(const CAsioDriver&) = delete;
  CAsioDriver& operator=(const CAsioDriver&) = delete;

  int32_t FillDescriptor(IOM_DRIVER* descriptor);
  int32_t Reserved0() { return IOM_OK; }
  void Reserved1() {}

  int32_t RescanDevices();
  CAsioDevice* AddDevice(DeviceList& list, int32_t index, const asio::DeviceInfo* info);

  int32_t InputDeviceCount() const { return static_cast<int32_t>(inputDevices.size()); }
  int32_t OutputDeviceCount() const { return static_cast<int32_t>(outputDevices.size()); }
  int32_t GetInputDevice(int32_t index, IOM_DEVICE* destination);
  int32_t GetOutputDevice(int32_t index, IOM_DEVICE* destination);
  CAsioDevice* FirstInputDevice() const;
  CAsioDevice* FirstOutputDevice() const;

  int32_t OpenStream(IOM_STREAM* block);
  void CloseStream(IOM_STREAM* block);
  int32_t AttachStream(IOM_STREAM* block);
  int32_t DetachStream(IOM_STREAM* block);
  int32_t StartAll(int32_t unused);
  int32_t StopAll(int32_t unused);
  void ClearAll();

private:
  CAsioDriver();
  static int32_t CopyDeviceRecord(const DeviceList& list, int32_t index, IOM_DEVICE* destination);
  // Opens the run's device when it is closed. Caller holds `lock`.
  void OpenDevice(const CAsioDevice* first, bool forPlayback);
  // A stream that is closed while attached leaves the active set, so that no
  // later StartAll or StopAll reaches it.
  void Forget(const CAsioInput* stream);
  void Forget(const CAsioOutput* stream);
  template <typename Stream>
  std::vector<Stream*> Snapshot(const std::list<Stream*>& active);

  DeviceList inputDevices;
  DeviceList outputDevices;
  std::list<CAsioInput*> activeInputs;
  std::list<CAsioOutput*> activeOutputs;
  platform::CriticalSection lock;
  platform::CriticalSection setLock;
  int32_t asioOpen = 0;
};

#endif
