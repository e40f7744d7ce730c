// The rule every per-stream entry applies before it acts: hold the module
// state, refuse a missing block or a block without a stream object with
// IOM_E_FAIL, and otherwise hand the call to the stream in moduleStream.
#ifndef MODULE_STREAM_ENTRY_H
#define MODULE_STREAM_ENTRY_H

#include <iom/iom.h>

#include "module/module_state.h"

namespace module {

// Without the module-state guard; only the source-path query runs so.
template <typename Stream, typename Body>
int32_t WithStreamUnguarded(IOM_STREAM* block, Body&& body) {
  if (block == nullptr || block->moduleStream == nullptr) {
    return IOM_E_FAIL;
  }
  return body(*static_cast<Stream*>(block->moduleStream));
}

template <typename Stream, typename Body> int32_t WithStream(IOM_STREAM* block, Body&& body) {
  module::ModuleStateGuard guard;
  return WithStreamUnguarded<Stream>(block, static_cast<Body&&>(body));
}

// Stands in for a missing host callback: reads nothing, reaches nobody.
int32_t IOM_CALL NoOpCallback(uint32_t userData, const void* buffer, int32_t byteCount);
int32_t IOM_CALL NoOpCallback(uint32_t userData, int32_t eventCode);

} // namespace module

#endif
