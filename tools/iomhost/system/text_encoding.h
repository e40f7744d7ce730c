// The 8-bit texts of the module's device records, made UTF-8 for the
// console and for JSON. Pure functions of their input: any thread.
#ifndef IOMHOST_SYSTEM_TEXT_ENCODING_H
#define IOMHOST_SYSTEM_TEXT_ENCODING_H

#include <string>

namespace iomhost {

// Linux: valid UTF-8 as it is, any other byte as its Latin-1 character.
// Win32: from the ANSI code page, as every 8-bit text of the system.
std::string DeviceTextToUtf8(const std::string& bytes);

} // namespace iomhost

#endif
