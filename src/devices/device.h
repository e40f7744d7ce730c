// One device record of one direction, as the host receives it by copy.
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
  void SetIdentity(int32_t index, const asio::DeviceInfo* info);
  void ComputeIdentifier(const asio::DeviceInfo* info);
  int SameIdentifier(const CAsioDevice& other) const;
  int Describe();

  IOM_DEVICE record;
  int32_t isOutput = 0;
  int32_t asioIndex = 0;
};

#endif
