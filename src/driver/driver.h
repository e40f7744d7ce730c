// The one driver object: the device catalogue, the active set of attached
// streams, and the ASIO device of the current run.
//
// Threads: host threads. `lock` serialises attaches, StartAll and StopAll and
// the opening of the device; StartAll and StopAll hold it while every stream
// starts or halts, so no host callback may call AttachStream, DetachStream,
// StartAll or StopAll. The open and active streams lock themselves
// (driver/active_set.h), never across a start, a halt or a destruction, so
// CloseStream takes no lock a run holds and may be called from any host
// callback; it waits only for the step of a walk that stands on its stream. The device lists take
// no lock: the host never overlaps a rescan with another driver operation.
//
// What the driver needs of a stream, besides what the active set needs:
// `int32_t Bind(IOM_STREAM*)`, IOM_OK or the status OpenStream returns, and
// `Start()` and `Halt()` for the walks. Whatever Start and Halt return is
// ignored: StartAll and StopAll answer IOM_OK once every stream was walked.
#ifndef DRIVER_DRIVER_H
#define DRIVER_DRIVER_H

#include <cstdint>
#include <vector>

#include <iom/iom.h>

#include "devices/rescan.h"
#include "driver/active_set.h"
#include "platform/platform.h"

class CAsioInput;
class CAsioOutput;

class CAsioDriver {
public:
  using DeviceList = devices::DeviceList;

  static CAsioDriver& Instance();
  virtual ~CAsioDriver();
  CAsioDriver(const CAsioDriver&) = delete;
  CAsioDriver& operator=(const CAsioDriver&) = delete;

  int32_t FillDescriptor(IOM_DRIVER* descriptor);
  int32_t Reserved0() { return IOM_OK; }
  void Reserved1() {}

  int32_t RescanDevices();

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
  // The streams of one class that OpenStream made: the block's kind may
  // change while it is open, the class does not.
  using Streams = driver::ActiveSet<CAsioInput, CAsioOutput>;

  CAsioDriver();
  static int32_t CopyDeviceRecord(const DeviceList& list, int32_t index, IOM_DEVICE* destination);
  enum class DeviceUse { kCapture, kPlayback }; // playback opens the decoder too
  // Opens the run's device when it is closed. Caller holds `lock`.
  void OpenDevice(const CAsioDevice* first, DeviceUse use);
  template <typename Stream> int32_t Open(IOM_STREAM* block);

  DeviceList inputDevices;
  DeviceList outputDevices;
  Streams streams;
  platform::CriticalSection lock;
  int32_t asioOpen = 0;
  // A StopAll's BASS_ASIO_Free failed: the library may still hold the device,
  // so the next attach that opens a run, or the next rescan, frees it first.
  bool freeFailed = false;
  // A rescan freed the device of the open run: the library no longer holds
  // it, so the run's next attach opens it again.
  bool runDeviceFreed = false;
};

#endif
