// The one driver object: the device catalogue, the active set of attached
// streams, and the ASIO device of the current run.
//
// Threads: host threads. `lock` serialises attaches, StartAll and StopAll and
// the opening of the device; StartAll and StopAll hold it while every stream
// starts or halts, so no host callback may call AttachStream, DetachStream,
// StartAll or StopAll. `setLock` guards the open and active streams and is
// held for a few list operations at a time, never across a start, a halt or a
// destruction, so CloseStream never waits for a run to start or stop and may
// be called from any host callback. The device lists take no lock: the host
// never overlaps a rescan with another driver operation.
//
// A close may come at any time, also while a StartAll or StopAll walks the
// active set. The walk takes one stream at a time out of the set under
// `setLock`; once a close has returned, no walk reaches that stream again.
// A stream closed while the walk starts or halts it is destroyed by the walk
// when that start or halt returns; one closed from inside its own callback,
// by its worker as it ends; any other at once, by the close.
#ifndef DRIVER_DRIVER_H
#define DRIVER_DRIVER_H

#include <cstdint>
#include <vector>

#include <iom/iom.h>

#include "devices/rescan.h"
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
  // change while it is open, the class does not. `active` is in attach order,
  // may hold a stream more than once, and holds null where a stream was
  // closed during a walk.
  template <typename Stream> struct StreamSet {
    std::vector<Stream*> open;
    std::vector<Stream*> active;
  };
  // Who destroys a closed stream. ByWalk: the walk that is starting or
  // halting it, once that step is over, while the close waits; ByOwnWalk:
  // the same, closed from the stream's own callback, which cannot wait and
  // lets go of the host at once.
  enum class Disposal { None, Now, ByWalk, ByOwnWalk, ByWorker };

  CAsioDriver();
  static int32_t CopyDeviceRecord(const DeviceList& list, int32_t index, IOM_DEVICE* destination);
  // Opens the run's device when it is closed. Caller holds `lock`.
  void OpenDevice(const CAsioDevice* first, bool forPlayback);
  template <typename Stream> int32_t Open(IOM_STREAM* block, StreamSet<Stream>& set);
  // Under setLock: takes the stream out of the set, unbinds it from its
  // block and says who destroys it; None when the set does not hold it.
  template <typename Stream> Disposal Forget(StreamSet<Stream>& set, void* object, Stream** found);
  template <typename Stream> int32_t Attach(IOM_STREAM* block, StreamSet<Stream>& set);
  // Calls `step` for each stream of `set.active`, from head to tail, with the
  // stream marked as the one being walked. Caller holds `lock`.
  template <typename Stream, typename Step> void Walk(StreamSet<Stream>& set, Step step);
  // Until walk step `step` is over and its stream, if closed, destroyed.
  // Holds no lock while it waits.
  void AwaitWalkStep(uint64_t step);

  DeviceList inputDevices;
  DeviceList outputDevices;
  StreamSet<CAsioInput> inputs;   // active: activeInputs
  StreamSet<CAsioOutput> outputs; // active: activeOutputs
  platform::CriticalSection lock;
  platform::CriticalSection setLock;
  // Under setLock: the stream a walk is starting or halting, and whether it
  // was closed meanwhile.
  const void* walking = nullptr;
  bool walkingClosed = false;
  bool walkInProgress = false;  // a close then leaves null in `active`
  uint64_t walkSteps = 0;       // steps begun, counted over every walk
  uint64_t walkStepsDone = 0;   // steps over
  platform::Event walkAdvanced; // set each time a step is over
  int32_t asioOpen = 0;
  // A StopAll's BASS_ASIO_Free failed: the library may still hold the device,
  // so the next attach that opens a run, or the next rescan, frees it first.
  bool freeFailed = false;
  // A rescan freed the device of the open run: the library no longer holds
  // it, so the run's next attach opens it again.
  bool runDeviceFreed = false;
};

#endif
