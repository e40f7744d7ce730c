// The `devices` command's output: the module and both device lists, as text
// for people or as JSON for programs.
#ifndef IOMHOST_SESSION_DEVICE_LISTING_H
#define IOMHOST_SESSION_DEVICE_LISTING_H

#include <string>

#include "session/session.h"

namespace iomhost {

// Main thread.
std::string DeviceListingText(const Session& session);
// Texts as UTF-8 (text_encoding.h) written with \u escapes beyond ASCII, so
// the JSON is valid whatever the names hold; "nameBytes" keeps each device
// name's own bytes in hexadecimal for a script that needs them.
std::string DeviceListingJson(const Session& session);

} // namespace iomhost

#endif
