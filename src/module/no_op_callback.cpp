/*
 * Both overloads hold the module state for the call, ignore their arguments and succeed.
 */
#include "module/stream_entry.h"

namespace module {

int32_t IOM_CALL NoOpCallback(uint32_t, const void*, int32_t) {
  module::ModuleStateGuard guard;
  return IOM_OK;
}

int32_t IOM_CALL NoOpCallback(uint32_t, int32_t) {
  module::ModuleStateGuard guard;
  return IOM_OK;
}

} // namespace module
