// One JACK client of the card, opened on one server for one device session:
// the client, its ports in_<n> and out_<n> (n from 1), the server's physical
// ports as they were at the open, and JACK's callbacks, which it carries to
// the session's PeriodEngine. Every libjack call that waits on the server is
// made through ServerCalls, bounded: a server that does not answer in time
// is given up as if it had gone away, once, with a word on stderr. A watch
// thread (ServerWatch) reports xruns and a lost server and keeps time after
// a loss.
//
// Threads: the card calls its methods under its lock, and from the process
// thread only ChannelNames and Rate, which read what the open found, under a
// try-lock that succeeded; the destructor joins the watch thread and so runs
// without the card's lock; ServerGone from any thread.
#ifndef BACKENDS_JACK_CARD_SERVER_JACK_LINK_H
#define BACKENDS_JACK_CARD_SERVER_JACK_LINK_H

#include <jack/jack.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/link_state.h"
#include "server/port_report.h"
#include "server/server_calls.h"
#include "server/server_watch.h"
#include "server/wiring.h"

namespace jcard {

class JackLink {
public:
  // Opens `client` on `server`, never starting a server. `onRate` runs on
  // the watch thread when the server's rate changes. Null when no server of
  // that name answers (in time), or when the client cannot be set up.
  static std::unique_ptr<JackLink> Open(const std::string& server, const std::string& client,
                                        std::function<void(const PeriodEngine*)> onRate);
  // Every audio port of a server by full name: those a card input may
  // record from (sources) and those a card output may play to (sinks).
  struct ServerPorts {
    std::vector<std::string> sources;
    std::vector<std::string> sinks;
  };
  // Whether a server of that name answers now, in time, without a word on
  // stderr; with `ports`, what the server has then.
  static bool Answers(const std::string& server, const std::string& client,
                      ServerPorts* ports = nullptr);

  // Closes the client; only once no procedure runs or will run.
  ~JackLink();
  JackLink(const JackLink&) = delete;
  JackLink& operator=(const JackLink&) = delete;

  const std::string& Server() const { return state_->server; }
  // The client's name as the server gave it ("qo_asio-01" for a second one).
  const std::string& ClientName() const { return clientName_; }
  uint64_t RateMilliHz() const { return uint64_t{state_->rate.load()} * 1000; }
  double Rate() const { return static_cast<double>(state_->rate.load()); }
  // The physical capture ports (input) or playback ports, full names in JACK's order.
  const std::vector<std::string>& PhysicalPorts(bool input) const {
    return input ? capturePorts_ : playbackPorts_;
  }
  // The channels' names for the contract's 32-byte field, distinct.
  const std::vector<std::string>& ChannelNames(bool input) const {
    return input ? inputNames_ : outputNames_;
  }
  const std::shared_ptr<PeriodEngine>& Engine() const { return state_->engine; }

  bool HasPort(bool input, size_t channel) const;
  // Registers in_<channel + 1> or out_<channel + 1> unless it exists.
  bool RegisterPort(bool input, size_t channel);
  bool Active() const { return active_; }
  bool Activate();
  void Deactivate();
  // Connects the channel's port to `named` when it is not empty, else as
  // `wiring` says. A connection that fails is reported on stderr. Returns the
  // port and what it is connected to, for the run's report; no port when the
  // channel has none.
  WiredPort Wire(bool input, size_t channel, Wiring wiring, const std::string& named);
  bool ServerGone() const { return state_->gone.load(std::memory_order_acquire); }
  // Reports the xruns since the last report, when there were any.
  void ReportXruns() { jcard::ReportXruns(*state_); }

private:
  JackLink(jack_client_t* client, std::shared_ptr<LinkState> state,
           std::unique_ptr<ServerCalls> calls);
  std::atomic<jack_port_t*>& PortSlot(bool input, size_t channel) const {
    return input ? state_->inputPorts[channel] : state_->outputPorts[channel];
  }
  // Whether the connection is there; false, with a word on stderr, if not.
  bool Connect(const std::string& from, const std::string& to);
  // The server did not answer `call` in time: from now on as if it had gone.
  void GiveUp(const char* call);

  static int Process(jack_nframes_t frames, void* state);
  static int Xrun(void* state);
  static int SampleRate(jack_nframes_t rate, void* state);
  static void Shutdown(void* state);
  static void InfoShutdown(jack_status_t code, const char* reason, void* state);

  jack_client_t* client_;
  std::shared_ptr<LinkState> state_;
  std::unique_ptr<ServerCalls> calls_;
  std::unique_ptr<ServerWatch> watch_;
  std::string clientName_;
  std::vector<std::string> capturePorts_;
  std::vector<std::string> playbackPorts_;
  std::vector<std::string> inputNames_;
  std::vector<std::string> outputNames_;
  bool active_ = false;
};

} // namespace jcard

#endif
