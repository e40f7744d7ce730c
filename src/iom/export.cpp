// The module's one export. Win32 exports it by name at ordinal 1 (qo_asio.def);
// elsewhere it is the only symbol the version script leaves visible.
#include "iom/driver_table.h"

#if defined(_WIN32)
#define IOM_EXPORT
#else
#define IOM_EXPORT __attribute__((visibility("default")))
#endif

extern "C" IOM_EXPORT int32_t IOM_CALL GetTheDriver(IOM_DRIVER* descriptor) {
  return iom::GetTheDriver(descriptor);
}
