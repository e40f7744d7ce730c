/*
 * Probes each device the library enumerates for a channel 0 per direction, then identifies,
 * de-duplicates and describes one record for each direction found.
 */
#include "devices/rescan.h"

#include <new>

namespace devices {

void Rescan(DeviceList& inputs, DeviceList& outputs) {
  // The name pointer stays valid until the next enumeration, so each record
  // reads it after the probe has freed the device.
  asio::DeviceInfo info{};
  for (int32_t index = 0; asio::GetDeviceInfo(index, &info); ++index) {
    asio::Init(index);
    asio::ChannelInfo channel{};
    const bool hasInputs = asio::ChannelGetInfo(asio::Direction::kInput, 0, &channel);
    const bool hasOutputs = asio::ChannelGetInfo(asio::Direction::kOutput, 0, &channel);
    // Freed before AddDevice, because Describe opens the device again itself.
    asio::Free();
    if (hasInputs) {
      AddDevice(inputs, false, index, &info);
    }
    if (hasOutputs) {
      AddDevice(outputs, true, index, &info);
    }
  }
}

CAsioDevice* AddDevice(DeviceList& list, bool isOutput, int32_t index,
                       const asio::DeviceInfo* info) {
  if (info == nullptr) {
    return nullptr;
  }
  std::unique_ptr<CAsioDevice> device(new (std::nothrow) CAsioDevice());
  if (!device) {
    return nullptr;
  }
  device->SetIdentity(index, info);
  // The identifier covers index and name but not direction, so one device may stand in both lists.
  // A duplicate leaves before Describe opens the device.
  for (const auto& existing : list) {
    if (existing->SameIdentifier(*device) == 1) {
      return nullptr;
    }
  }
  // Set before Describe, which picks the direction from it.
  device->isOutput = isOutput ? 1 : 0;
  device->Describe();
  try {
    // If this throws, the list is unchanged and the record is destroyed on return.
    list.push_back(std::move(device));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return list.back().get();
}

} // namespace devices
