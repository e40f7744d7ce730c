// A fresh file in the system's temporary folder, for the tone that loopback
// plays: the module plays files only.
#ifndef IOMHOST_TEMPORARY_FILE_H
#define IOMHOST_TEMPORARY_FILE_H

#include <string>

namespace iomhost {

// Main thread. Creates an empty file named iomhost-<unique><extension> and
// returns its path, or an empty string when none can be created.
std::string CreateTemporaryFile(const std::string& extension);

} // namespace iomhost

#endif
