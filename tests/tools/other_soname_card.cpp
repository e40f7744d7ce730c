// An ASIO library by its exports whose SONAME is not the one the module
// needs: loaded beside the module's own card, it would go unused, and the
// tool must refuse it rather than run on the other one.
#include <cstdint>

extern "C" int BASS_ASIO_Init(int32_t, uint32_t) { return 0; }
