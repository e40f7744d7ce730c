// What one JACK client's callbacks, its watch thread and the card share. It
// lives as long as any of them may still use it: a client left to a frozen
// server keeps it until libjack lets the client go.
//
// Threads: the fields say who writes them; every shared one is atomic.
#ifndef BACKENDS_JACK_CARD_SERVER_LINK_STATE_H
#define BACKENDS_JACK_CARD_SERVER_LINK_STATE_H

#include <jack/jack.h>
#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsp/period_engine.h"

namespace jcard {

struct LinkState {
  LinkState(std::string server, size_t inputs, size_t outputs);
  ~LinkState();
  LinkState(const LinkState&) = delete;
  LinkState& operator=(const LinkState&) = delete;

  // Wakes the watch thread; async-signal-safe.
  void Wake() { sem_post(&wake); }
  // The first of a server's shutdown callbacks and the card's own give-up
  // claims the loss; only it reports it.
  bool ClaimLoss() { return !lossClaimed.exchange(true, std::memory_order_acq_rel); }

  const std::string server;
  const std::shared_ptr<PeriodEngine> engine;
  // Written by the card, read by the process thread each period.
  std::unique_ptr<std::atomic<jack_port_t*>[]> inputPorts;
  std::unique_ptr<std::atomic<jack_port_t*>[]> outputPorts;
  // The process thread's own: this period's port buffers.
  std::vector<float*> outputBuffers;
  std::vector<const float*> inputBuffers;

  std::atomic<uint32_t> rate{0};       // Hz; the rate callback
  std::atomic<uint32_t> rateServed{0}; // Hz; the rate the pipes were made for
  std::atomic<uint32_t> frames{0};     // the last period's length
  std::atomic<bool> active{false};     // the card: the run's client is active
  std::atomic<uint64_t> xruns{0};      // the xrun callback
  std::atomic<uint64_t> xrunsReported{0};
  // The process thread raises inProcess, then reads detached; the watch
  // raises detached, then waits for inProcess to fall: once detached, no
  // period of JACK's touches the engine.
  std::atomic<bool> inProcess{false};
  std::atomic<bool> detached{false};

  std::atomic<bool> lossClaimed{false};
  std::atomic<bool> gone{false}; // set once `reason` holds the loss's reason
  char reason[256] = {};
  std::atomic<bool> quit{false}; // the watch thread ends
  sem_t wake;
};

} // namespace jcard

#endif
