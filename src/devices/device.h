// One device record of one direction, as the host receives it by copy.
//
// Threads: built and described on the host thread of a rescan; afterwards
// only read (copied to the host, asioIndex read by an attach) until the next
// rescan destroys it.
#ifndef DEVICES_DEVICE_H
#define DEVICES_DEVICE_H

#include <cstdint>

#include <iom/iom.h>

#include "audio/asio.h"

class CAsioDevice {
public:
  CAsioDevice();
  virtual ~CAsioDevice();

  void Reset();
  // Zeroes the record, then stores the index, the identifier and the name
  // (cut to 63 characters).
  void SetIdentity(int32_t index, const asio::DeviceInfo* info);
  // Identifier from the module's GUID text, "%u" of asioIndex and the whole
  // device name.
  void ComputeIdentifier(const asio::DeviceInfo* info);
  int SameIdentifier(const CAsioDevice& other) const; // 1 when the 16 bytes match
  // Writes the kind, the format and the channel names of this direction.
  // Opens and frees the device; always 1.
  int Describe();

  IOM_DEVICE record;
  int32_t isOutput = 0;
  int32_t asioIndex = 0;
};

#endif
