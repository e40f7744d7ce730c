// The device catalogue rebuilt from the ASIO library: one record per device
// and direction, in the library's order.
//
// Threads: the host thread of a rescan. The host never overlaps a rescan with
// another driver operation, so nothing here takes a lock.
#ifndef DEVICES_RESCAN_H
#define DEVICES_RESCAN_H

#include <cstdint>
#include <list>
#include <memory>

#include "audio/asio.h"
#include "devices/device.h"

namespace devices {

using DeviceList = std::list<std::unique_ptr<CAsioDevice>>;

// Appends a record of every device that has an input channel 0 to `inputs`
// and of every device that has an output channel 0 to `outputs`. The ASIO
// library must hold no device open. A record that cannot be allocated is
// left out.
void Rescan(DeviceList& inputs, DeviceList& outputs);

// Adds the record of device `index` for one direction, unless the list holds
// one with the same identifier already. Null when nothing was added.
CAsioDevice* AddDevice(DeviceList& list, bool isOutput, int32_t index,
                       const asio::DeviceInfo* info);

} // namespace devices

#endif
