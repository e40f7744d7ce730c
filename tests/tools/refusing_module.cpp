// A library with the module's export that refuses every host, as a module of
// another interface version would: the tool must say so and stop.
#include <iom/iom.h>

extern "C" int32_t IOM_CALL GetTheDriver(IOM_DRIVER* descriptor) {
  return descriptor == nullptr ? IOM_E_FAIL : IOM_E_VERSION;
}
