// The host's two callbacks, as the module calls them. They hand each call to
// the current rig (host_rig.h).
#ifndef TESTS_STRESS_HOST_CALLBACKS_H
#define TESTS_STRESS_HOST_CALLBACKS_H

#include <cstdint>

#include <iom/iom.h>

namespace stress {

int32_t IOM_CALL DataCallback(uint32_t user, const void* buffer, int32_t count);
int32_t IOM_CALL EventCallback(uint32_t user, int32_t code);

// Returns once no call of either callback is running. A stream closed from
// its own callback lets its worker go, so that worker's return from the
// callback is seen only here, before the rig frees what the callback reads.
void AwaitCallbacksReturned();

} // namespace stress

#endif
