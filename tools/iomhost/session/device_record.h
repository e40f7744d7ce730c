// Reading a device record copied from the module. The texts are read only up
// to the end of their fields, so a record without terminating zeros is still
// read safely, and come back in UTF-8 (text_encoding.h). Pure functions of
// the copy: any thread.
#ifndef IOMHOST_SESSION_DEVICE_RECORD_H
#define IOMHOST_SESSION_DEVICE_RECORD_H

#include <string>

#include <iom/iom.h>

namespace iomhost {

std::string DeviceName(const IOM_DEVICE& device);
// The name's bytes as the record holds them, as lower-case hexadecimal digits.
std::string DeviceNameHex(const IOM_DEVICE& device);
// channelCount, limited to the 64 names a record can hold.
int ChannelCount(const IOM_DEVICE& device);
std::string ChannelName(const IOM_DEVICE& device, int channel);
std::string FormatText(const IOM_DEVICE& device);
std::string FileExtension(const IOM_DEVICE& device);
// The 16 identifier bytes as 32 lower-case hexadecimal digits.
std::string IdentifierHex(const IOM_DEVICE& device);
// IOM_KIND_NAMES for kinds 0 to 4, else "?".
std::string KindName(const IOM_DEVICE& device);
bool SameIdentifier(const IOM_DEVICE& a, const IOM_DEVICE& b);

} // namespace iomhost

#endif
