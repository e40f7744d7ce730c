// The card's own thread beside one JACK client. It reports xruns as they
// come, at most once a second (JACK's threads must not write to stderr), and
// a lost server once. After a loss it keeps time for the output channels on
// a clock of its own at the server's rate and period, their samples
// discarded, so that plays end at their length; inputs get nothing, so a
// recording stalls rather than fill up with made-up silence. When the
// server's rate changes it has the card make the pipes for the new rate.
//
// Threads: made and destroyed by the card, never under the card's lock (the
// rate handler takes it).
#ifndef BACKENDS_JACK_CARD_SERVER_SERVER_WATCH_H
#define BACKENDS_JACK_CARD_SERVER_SERVER_WATCH_H

#include <functional>
#include <memory>
#include <thread>

#include "server/link_state.h"

namespace jcard {

class ServerWatch {
public:
  // `onRate` runs on the watch thread when the server's rate is not the one
  // the pipes were made for. Null when the thread cannot be had.
  static std::unique_ptr<ServerWatch> Start(std::shared_ptr<LinkState> state,
                                            std::function<void(const PeriodEngine*)> onRate);
  ~ServerWatch();
  ServerWatch(const ServerWatch&) = delete;
  ServerWatch& operator=(const ServerWatch&) = delete;

private:
  ServerWatch(std::shared_ptr<LinkState> state, std::function<void(const PeriodEngine*)> onRate);
  void Loop();
  // No period of JACK's runs the engine after this returns.
  void Detach();
  void RunOwnPeriod(std::vector<float*>& outputs, std::vector<const float*>& inputs);

  std::shared_ptr<LinkState> state_;
  std::function<void(const PeriodEngine*)> onRate_;
  std::thread thread_;
};

// Reports the xruns since the last report, when there were any. Any thread
// but JACK's.
void ReportXruns(LinkState& state);

} // namespace jcard

#endif
