// The module's identity and its thirteen driver entries.
#ifndef IOM_DRIVER_TABLE_H
#define IOM_DRIVER_TABLE_H

#include <iom/iom.h>

namespace iom {

extern const char kModuleGuid[37]; // 36 characters and a terminating zero
extern const char kModuleName[15]; // "ASIO IO Module" and its terminating zero

// The body of the export: checks the version, fills D and its slots.
int32_t GetTheDriver(IOM_DRIVER* descriptor);

} // namespace iom

#endif
