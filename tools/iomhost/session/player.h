// One playback stream of a run: its block and context, and each play watched
// until the module reports it done. The way iomhost plays, for `play` and
// `loopback` alike.
#ifndef IOMHOST_SESSION_PLAYER_H
#define IOMHOST_SESSION_PLAYER_H

#include <cstdint>
#include <functional>
#include <string>

#include <iom/iom.h>

#include "session/playback_context.h"
#include "session/stream_block.h"
#include "terminal/progress.h"

namespace iomhost {

// Main thread only, like the block it owns.
class Player {
public:
  Player(IOM_DRIVER* driver, int16_t channel);

  // Each returns kExitOk, else prints why and returns the exit code.
  int Open();
  // The file as the module is given it; refused when the stream offers no
  // play operations.
  int SetSource(const std::string& modulePath);
  int Attach();
  // After pfnStopAll.
  void Close() { block_.Close(); }

  enum class Result { kDone, kNotPlayed, kInterrupted, kStuck };
  // Starts one play without waiting in the module, then waits for its
  // report with progress shown against `duration` (seconds), the meter from
  // `peak`. A signal, or no report kPlayGraceSeconds after the duration,
  // stops the play and waits kStopTimeout for its report.
  Result Play(Progress* progress, double duration, const std::function<int()>& peak);

private:
  PlaybackContext context_;
  StreamBlock block_;
};

// The messages of a play that did not happen or did not end. `what` is what
// was to be played; `play` names the play and `length` what it outlasted.
std::string NotPlayedReason(const std::string& what);
std::string StuckReason(const std::string& play, const std::string& length);

} // namespace iomhost

#endif
