// One run of the scale host: N capture and N playback streams on one virtual
// device ("Scale:in=N,out=N,source=counter"), every playback stream playing
// its own link of a 10 s WAV once, measured over a window of real time; and
// the floor of the same work in the same process (scale_floor.cpp).
#ifndef BENCH_SCALE_RUN_H
#define BENCH_SCALE_RUN_H

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ScaleFigures {
  int streams = 0; // N: capture streams, and as many playback streams
  double windowSeconds = 0;
  // CPU over the window, in cores (core-seconds per second).
  double processCores = 0;
  double captureCores = 0;  // the capture workers
  double playbackCores = 0; // the playback workers
  double cardCores = 0;     // the card's clock thread: the feeds and the ring writes
  double otherCores = 0;
  int threads = 0;
  double residentKiBPerStream = 0; // over the 2N streams
  double startAllMs = 0, stopAllMs = 0;
  double playAllMs = 0;            // pfnPlay(noWait) of every playback stream
  double replayMs = 0;             // the same again at the window's end
  std::vector<double> deliveryUs;  // every delivery: card's period time to the callback
  std::vector<double> playStartUs; // every stream: pfnPlay to the first byte fed
  uint64_t captureBytes = 0;
  uint64_t captureWrongBytes = 0; // not the counter's next byte
  uint64_t asioAllocations = 0;   // on the card's clock thread during the window
  uint64_t bytesFed = 0;          // by the feeds during the window
  int playsReported = 0;
};

struct FloorFigures {
  double waitersCores = 0; // N threads waiting 10 ms in a loop
  double cardCores = 0;    // the card's clock thread with no channel enabled
  double decoderCores = 0; // the bytes the feeds read, read raw 512 at a time
  double Total() const { return waitersCores + cardCores + decoderCores; }
};

// `folder` holds tone.wav, 10 s; the run links play_<i>.wav to it.
ScaleFigures RunModule(int streams, double seconds, const std::string& folder);
FloorFigures RunFloor(int streams, double seconds, uint64_t bytesFed, const std::string& folder);

} // namespace bench

#endif
