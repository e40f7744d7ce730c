// The `devices` command's output: the module and both device lists, as text
// for people or as JSON for programs.
#ifndef IOMHOST_DEVICE_LISTING_H
#define IOMHOST_DEVICE_LISTING_H

#include <string>

#include "session.h"

namespace iomhost {

// Main thread.
std::string DeviceListingText(const Session& session);
// Names are 8-bit in the device records; bytes from 0x80 are written as the
// code points U+0080 to U+00FF, so the JSON is always valid.
std::string DeviceListingJson(const Session& session);

} // namespace iomhost

#endif
