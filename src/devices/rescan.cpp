// The rescan: the driver's device lists rebuilt from the ASIO library.
//
// Threads: the host thread that calls pfnRescanDevices. No lock is taken; the
// host never overlaps a rescan with another driver operation.

#include <new>

#include "devices/device.h"
#include "driver/driver.h"

int32_t CAsioDriver::RescanDevices() {
  ClearAll();
  // While a run holds its device the library may refuse to open another, and
  // a probe would then read the run's device in place of the one probed. The
  // run's device is closed first; asioOpen stays set, so that the next StopAll
  // still frees both libraries.
  if (asioOpen != 0) {
    asio::Free();
  }
  // The name pointer stays valid until the next enumeration, so each record
  // reads it after the probe has freed the device.
  asio::DeviceInfo info{};
  for (int32_t index = 0; asio::GetDeviceInfo(index, &info); ++index) {
    asio::Init(index);
    asio::ChannelInfo channel{};
    const bool hasInputs = asio::ChannelGetInfo(asio::Direction::Input, 0, &channel);
    const bool hasOutputs = asio::ChannelGetInfo(asio::Direction::Output, 0, &channel);
    asio::Free();
    if (hasInputs) {
      AddDevice(inputDevices, index, &info);
    }
    if (hasOutputs) {
      AddDevice(outputDevices, index, &info);
    }
  }
  return IOM_OK;
}

// A record that cannot be allocated is left out, and the rescan goes on.
CAsioDevice* CAsioDriver::AddDevice(DeviceList& list, int32_t index, const asio::DeviceInfo* info) {
  if (info == nullptr) {
    return nullptr;
  }
  std::unique_ptr<CAsioDevice> device(new (std::nothrow) CAsioDevice());
  if (!device) {
    return nullptr;
  }
  device->SetIdentity(index, info);
  for (const auto& existing : list) {
    if (existing->SameIdentifier(*device) == 1) {
      return nullptr;
    }
  }
  device->isOutput = &list == &outputDevices ? 1 : 0;
  device->Describe();
  try {
    list.push_back(std::move(device));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return list.back().get();
}
