#include <windows.h>

#include "platform/platform.h"

namespace platform {

// Threads: any but the ASIO thread.
void SleepMs(uint32_t ms) { Sleep(ms); }

} // namespace platform
