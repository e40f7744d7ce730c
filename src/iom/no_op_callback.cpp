/*
 * Gives two callback signatures a body that reads no argument and answers IOM_OK.
 */
#include "iom/stream_entry.h"

namespace iom {

int32_t IOM_CALL NoOpCallback(uint32_t, const void*, int32_t) {
  platform::ModuleStateGuard guard;
  return IOM_OK;
}

int32_t IOM_CALL NoOpCallback(uint32_t, int32_t) {
  platform::ModuleStateGuard guard;
  return IOM_OK;
}

} // namespace iom
