// What the feed benchmark needs of the module's calls into the two
// libraries, seen from the program, which defines these two functions and
// forwards each to the library (feed_probe.cpp): the program's definitions
// come first in the loader's search, also for the module it loads.
// - BASS_ASIO_ChannelEnable: the procedure and user value of the last output
//   channel enabled, so that the program can call the feed itself.
// - BASS_StreamCreateFile: the last decoder handle opened from a file.
// Threads: any.
#ifndef BENCH_FEED_PROBE_H
#define BENCH_FEED_PROBE_H

#include <cstdint>

#include "asio_contract.h"
#include "decoder_contract.h"

namespace feed_probe {

struct OutputProcedure {
  ASIO_SAMPLE_PROC* proc = nullptr;
  void* user = nullptr;
  uint32_t channel = 0;
};

OutputProcedure LastOutput();
DECODER_HANDLE LastFileStream();

} // namespace feed_probe

#endif
