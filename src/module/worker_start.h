// How long a stream's Start waits for its new worker to say it runs.
// Generous: a loaded machine may be slow to schedule a new thread.
#ifndef MODULE_WORKER_START_H
#define MODULE_WORKER_START_H

#include <cstdint>

namespace module {

constexpr uint32_t kStartWaitMs = 60000;

} // namespace module

#endif
