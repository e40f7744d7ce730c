// One JACK client of the card, opened on one server for one device session:
// the client, its ports in_<n> and out_<n> (n from 1), the server's physical
// ports as they were at the open, and JACK's callbacks, which it carries to
// the session's PeriodEngine. Xruns are counted and reported when the run
// ends; a server that shuts the client down is reported at once.
//
// Threads: the card calls its methods under its lock and never from the
// process thread; ServerGone from any thread.
#ifndef BACKENDS_JACK_CARD_JACK_LINK_H
#define BACKENDS_JACK_CARD_JACK_LINK_H

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "period_engine.h"
#include "settings.h"

namespace jcard {

class JackLink {
public:
  // Opens `client` on `server`, never starting a server. Null when no server
  // of that name answers, or when the client cannot be set up.
  static std::unique_ptr<JackLink> Open(const std::string& server, const std::string& client);
  // Whether a server of that name answers now, without a word on stderr.
  static bool Answers(const std::string& server, const std::string& client);

  // Closes the client; only once no procedure runs or will run.
  ~JackLink();
  JackLink(const JackLink&) = delete;
  JackLink& operator=(const JackLink&) = delete;

  const std::string& Server() const { return server_; }
  uint64_t RateMilliHz() const { return rate_ * 1000; }
  double Rate() const { return static_cast<double>(rate_); }
  // The physical capture ports (input) or playback ports, full names in JACK's order.
  const std::vector<std::string>& PhysicalPorts(bool input) const {
    return input ? capturePorts_ : playbackPorts_;
  }
  const std::shared_ptr<PeriodEngine>& Engine() const { return engine_; }

  bool HasPort(bool input, size_t channel) const;
  // Registers in_<channel + 1> or out_<channel + 1> unless it exists.
  bool RegisterPort(bool input, size_t channel);
  bool Active() const { return active_; }
  bool Activate();
  void Deactivate();
  // Connects the channel's port as `wiring` says; a connection that fails
  // is reported on stderr.
  void Wire(bool input, size_t channel, Wiring wiring);
  bool ServerGone() const { return serverGone_.load(std::memory_order_acquire); }
  // Reports the xruns since the last report, when there were any.
  void ReportXruns();

private:
  JackLink(jack_client_t* client, std::string server);
  std::atomic<jack_port_t*>& PortSlot(bool input, size_t channel) {
    return input ? inputPorts_[channel] : outputPorts_[channel];
  }
  const std::atomic<jack_port_t*>& PortSlot(bool input, size_t channel) const {
    return input ? inputPorts_[channel] : outputPorts_[channel];
  }
  void Connect(const char* from, const char* to);

  static int Process(jack_nframes_t frames, void* self);
  static int Xrun(void* self);
  static void Shutdown(jack_status_t code, const char* reason, void* self);

  jack_client_t* client_;
  std::string server_;
  uint32_t rate_ = 0; // Hz
  std::vector<std::string> capturePorts_;
  std::vector<std::string> playbackPorts_;
  std::shared_ptr<PeriodEngine> engine_;
  // Written by the card, read by the process thread each period.
  std::unique_ptr<std::atomic<jack_port_t*>[]> inputPorts_;
  std::unique_ptr<std::atomic<jack_port_t*>[]> outputPorts_;
  // The process thread's own: this period's port buffers.
  std::vector<float*> outputBuffers_;
  std::vector<const float*> inputBuffers_;
  bool active_ = false;
  std::atomic<uint64_t> xruns_{0};
  uint64_t xrunsReported_ = 0;
  std::atomic<bool> serverGone_{false};
  std::string shutdownNotice_; // made at the open: the shutdown callback may not allocate
};

} // namespace jcard

#endif
