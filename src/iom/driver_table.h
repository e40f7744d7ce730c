// The module's thirteen driver entries and the body of its export.
#ifndef IOM_DRIVER_TABLE_H
#define IOM_DRIVER_TABLE_H

#include <iom/iom.h>

namespace iom {

// The body of the export: checks the host's version, then fills the
// descriptor's identity and its thirteen slots.
int32_t GetTheDriver(IOM_DRIVER* descriptor);

} // namespace iom

#endif
