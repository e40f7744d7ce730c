#include "server/jack_link.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "dsp/channel_pipe.h"
#include "server/channel_names.h"
#include "server/jack_messages.h"

namespace jcard {
namespace {

constexpr jack_options_t kOpenOptions =
    static_cast<jack_options_t>(JackNoStartServer | JackServerName);
// The contract's channel name field, with its terminating zero.
constexpr size_t kNameRoom = 31;

// JACK's notification thread exists from jack_client_open on and hears of a
// link only through the server, an order that the thread checkers cannot
// see. Every link is published here once set up, before its callbacks are
// set; the callbacks of that thread read it before they touch the link.
std::atomic<uint64_t> linksPublished{0};

// Servers whose last open did not return in time: asked again only once it
// has, so that a frozen server costs one bound and one thread, not one per
// device list.
std::mutex stuckLock;
std::set<std::string>& StuckServers() {
  static auto* servers = new std::set<std::string>;
  return *servers;
}

bool IsStuck(const std::string& server) {
  std::lock_guard<std::mutex> hold(stuckLock);
  return StuckServers().count(server) != 0;
}

// The open on `calls` outlived its bound: said once, and the server is left
// alone until that open returns, when `late` runs (a client to close).
void MarkStuck(const std::string& server, ServerCalls& calls, std::function<void()> late) {
  {
    std::lock_guard<std::mutex> hold(stuckLock);
    StuckServers().insert(server);
  }
  std::fprintf(stderr,
               "jack card: server \"%s\" did not answer within %lld s; it is taken as absent "
               "until it does\n",
               server.c_str(), static_cast<long long>(ServerCalls::kBound.count() / 1000));
  calls.Post([server, late = std::move(late)] {
    if (late) late();
    std::lock_guard<std::mutex> hold(stuckLock);
    StuckServers().erase(server);
  });
}

std::vector<std::string> PortNames(jack_client_t* client, unsigned long flags) {
  std::vector<std::string> names;
  const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
  if (ports == nullptr) return names;
  for (const char** port = ports; *port != nullptr; ++port) names.emplace_back(*port);
  jack_free(ports);
  return names;
}

std::string PortName(bool input, size_t channel) {
  return (input ? "in_" : "out_") + std::to_string(channel + 1);
}

// What an open on the calls thread hands back.
struct Opened {
  jack_client_t* client = nullptr;
  std::shared_ptr<LinkState> state;
  std::string name;
  std::vector<std::string> capture;
  std::vector<std::string> playback;
};

// An asynchronous jackd2 now and then refuses the open of a client that
// follows a closed one at once ("Cannot notify add client", JackServerError)
// while it serves on, until it is done with the closed one: the open is made
// again a few times, a moment apart, well within the calls' bound. Calls
// thread, never the process thread.
constexpr int kOpenAttempts = 4;
constexpr auto kOpenPause = std::chrono::milliseconds(100);

jack_client_t* OpenClient(const std::string& client, const std::string& server) {
  for (int attempt = 1;; ++attempt) {
    jack_status_t status{};
    jack_client_t* opened = jack_client_open(client.c_str(), kOpenOptions, &status, server.c_str());
    if (opened != nullptr || (status & JackServerError) == 0 || attempt == kOpenAttempts)
      return opened;
    std::this_thread::sleep_for(kOpenPause);
  }
}

// A copy of `text` into `out` (`size` bytes with its zero); async-signal-safe.
void CopyInto(char* out, size_t size, size_t at, const char* text) {
  while (*text != '\0' && at + 1 < size) out[at++] = *text++;
  out[at] = '\0';
}

} // namespace

bool JackLink::Answers(const std::string& server, const std::string& client, ServerPorts* ports) {
  RouteJackMessages();
  if (IsStuck(server)) return false;
  std::unique_ptr<ServerCalls> calls = ServerCalls::Make();
  if (calls == nullptr) return false;
  // Filled on the calls thread, read here only once it has answered in time.
  auto found = std::make_shared<ServerPorts>();
  const bool wanted = ports != nullptr;
  std::optional<bool> answered;
  {
    QuietJack quiet;
    answered = calls->Run<bool>([server, client, found, wanted] {
      jack_client_t* probe = OpenClient(client, server);
      if (probe == nullptr) return false;
      bool listed = true;
      if (wanted) {
        try {
          found->sources = PortNames(probe, JackPortIsOutput);
          found->sinks = PortNames(probe, JackPortIsInput);
        } catch (const std::bad_alloc&) {
          listed = false;
        }
      }
      jack_client_close(probe);
      return listed;
    });
  }
  if (answered.has_value()) {
    if (*answered && wanted) *ports = *found;
    return *answered;
  }
  MarkStuck(server, *calls, nullptr);
  return false;
}

std::unique_ptr<JackLink> JackLink::Open(const std::string& server, const std::string& client,
                                         std::function<void(const PeriodEngine*)> onRate) {
  RouteJackMessages();
  std::unique_ptr<ServerCalls> calls = IsStuck(server) ? nullptr : ServerCalls::Make();
  auto opened = std::make_shared<Opened>();
  std::optional<bool> ready;
  if (calls != nullptr) {
    QuietJack quiet;
    ready = calls->Run<bool>([opened, server, client] {
      opened->client = OpenClient(client, server);
      if (opened->client == nullptr) return false;
      jack_client_t* const own = opened->client;
      try {
        opened->name = jack_get_client_name(own);
        opened->capture = PortNames(own, JackPortIsPhysical | JackPortIsOutput);
        opened->playback = PortNames(own, JackPortIsPhysical | JackPortIsInput);
        opened->state =
            std::make_shared<LinkState>(server, opened->capture.size(), opened->playback.size());
      } catch (const std::bad_alloc&) {
        return false;
      }
      LinkState* state = opened->state.get();
      state->rate.store(jack_get_sample_rate(own));
      state->rateServed.store(state->rate.load());
      state->frames.store(jack_get_buffer_size(own));
      linksPublished.fetch_add(1, std::memory_order_release);
      if (state->rate.load() == 0 ||
          jack_set_process_callback(own, &JackLink::Process, state) != 0 ||
          jack_set_xrun_callback(own, &JackLink::Xrun, state) != 0 ||
          jack_set_sample_rate_callback(own, &JackLink::SampleRate, state) != 0)
        return false;
      // jackd calls both, PipeWire's JACK only the plain one: the first claims the loss.
      jack_on_shutdown(own, &JackLink::Shutdown, state);
      jack_on_info_shutdown(own, &JackLink::InfoShutdown, state);
      return true;
    });
  }
  auto closeLate = [opened] {
    if (opened->client != nullptr) jack_client_close(opened->client);
  };
  if (!ready.has_value()) {
    if (calls != nullptr) MarkStuck(server, *calls, closeLate);
    std::fprintf(stderr, "jack card: no JACK server \"%s\" answers\n", server.c_str());
    return nullptr;
  }
  if (!*ready) {
    if (opened->client == nullptr)
      std::fprintf(stderr, "jack card: no JACK server \"%s\" answers\n", server.c_str());
    calls->Run<bool>([closeLate] {
      closeLate();
      return true;
    });
    return nullptr;
  }
  std::unique_ptr<JackLink> link;
  try {
    link.reset(new JackLink(opened->client, opened->state, std::move(calls)));
    link->clientName_ = std::move(opened->name);
    link->capturePorts_ = std::move(opened->capture);
    link->playbackPorts_ = std::move(opened->playback);
    link->inputNames_ = jcard::ChannelNames(link->capturePorts_, kNameRoom);
    link->outputNames_ = jcard::ChannelNames(link->playbackPorts_, kNameRoom);
    link->watch_ = ServerWatch::Start(link->state_, std::move(onRate));
  } catch (const std::bad_alloc&) {
    link.reset();
  }
  if (link != nullptr && link->watch_ == nullptr) link.reset();
  return link;
}

JackLink::JackLink(jack_client_t* client, std::shared_ptr<LinkState> state,
                   std::unique_ptr<ServerCalls> calls)
    : client_(client), state_(std::move(state)), calls_(std::move(calls)) {}

JackLink::~JackLink() {
  Deactivate();
  watch_.reset();
  state_->detached.store(true, std::memory_order_seq_cst);
  // The close keeps what JACK's callbacks use until it returns, however late.
  jack_client_t* const client = client_;
  std::shared_ptr<LinkState> keep = state_;
  auto close = [client, keep] { return jack_client_close(client); };
  if (calls_->Stuck()) {
    calls_->Post(close);
  } else if (!calls_->Run<int>(close).has_value()) {
    GiveUp("jack_client_close");
  }
  ReportXruns();
}

// A loss claimed first by a shutdown callback is that callback's to mark.
void JackLink::GiveUp(const char* call) {
  state_->detached.store(true, std::memory_order_seq_cst);
  if (!state_->ClaimLoss()) return;
  std::fprintf(stderr,
               "jack card: server \"%s\" did not answer %s within %lld s; the card lets "
               "its client go and takes the server as gone\n",
               state_->server.c_str(), call,
               static_cast<long long>(ServerCalls::kBound.count() / 1000));
  state_->gone.store(true, std::memory_order_release);
  state_->Wake();
}

bool JackLink::HasPort(bool input, size_t channel) const {
  return PortSlot(input, channel).load(std::memory_order_acquire) != nullptr;
}

bool JackLink::RegisterPort(bool input, size_t channel) {
  if (HasPort(input, channel)) return true;
  if (ServerGone()) return false;
  jack_client_t* const client = client_;
  const std::string name = PortName(input, channel);
  const unsigned long flags = input ? JackPortIsInput : JackPortIsOutput;
  const std::optional<jack_port_t*> port = calls_->Run<jack_port_t*>([client, name, flags] {
    return jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags, 0);
  });
  if (!port.has_value()) {
    GiveUp("jack_port_register");
    return false;
  }
  if (*port == nullptr) return false;
  PortSlot(input, channel).store(*port, std::memory_order_release);
  return true;
}

bool JackLink::Activate() {
  if (active_ || ServerGone()) return active_;
  jack_client_t* const client = client_;
  const std::optional<int> result = calls_->Run<int>([client] { return jack_activate(client); });
  if (!result.has_value()) {
    GiveUp("jack_activate");
    return false;
  }
  if (*result == 0) {
    active_ = true;
    state_->active.store(true, std::memory_order_release);
  }
  return active_;
}

// The engine calls no procedure any more: JACK stops the process thread,
// which may only be waiting for its next period. A lost server's client is
// left as it is: there is nothing to tell.
void JackLink::Deactivate() {
  if (!active_) return;
  active_ = false;
  state_->active.store(false, std::memory_order_release);
  if (!ServerGone()) {
    jack_client_t* const client = client_;
    if (!calls_->Run<int>([client] { return jack_deactivate(client); }).has_value())
      GiveUp("jack_deactivate");
  }
}

bool JackLink::Connect(const std::string& from, const std::string& to) {
  if (ServerGone()) return false;
  jack_client_t* const client = client_;
  const std::optional<int> result = calls_->Run<int>(
      [client, from, to] { return jack_connect(client, from.c_str(), to.c_str()); });
  if (!result.has_value()) {
    GiveUp("jack_connect");
    return false;
  }
  if (*result != 0 && *result != EEXIST) {
    std::fprintf(stderr, "jack card: cannot connect \"%s\" to \"%s\"\n", from.c_str(), to.c_str());
    return false;
  }
  return true;
}

WiredPort JackLink::Wire(bool input, size_t channel, Wiring wiring, const std::string& named) {
  jack_port_t* port = PortSlot(input, channel).load(std::memory_order_acquire);
  if (!active_ || port == nullptr) return {};
  const std::string own = jack_port_name(port);
  // An output may play to several ports at once: "a:x+b:y".
  if (!input && named.find('+') != std::string::npos) {
    std::string peers;
    for (const std::string& other : SplitPeers(named)) {
      if (!Connect(own, other)) continue;
      peers += (peers.empty() ? "" : " and ") + other;
    }
    return {own, peers, input};
  }
  std::string other = named;
  if (other.empty() && wiring == Wiring::kPhysical) other = PhysicalPorts(input)[channel];
  if (other.empty() && wiring == Wiring::kLoopback) {
    const size_t others = input ? playbackPorts_.size() : capturePorts_.size();
    jack_port_t* partner =
        channel < others ? PortSlot(!input, channel).load(std::memory_order_acquire) : nullptr;
    if (partner != nullptr) other = jack_port_name(partner);
  }
  const bool connected = !other.empty() && (input ? Connect(other, own) : Connect(own, other));
  return {own, connected ? other : std::string(), input};
}

// Process thread. Real-time: no lock, no allocation, no I/O; the port
// buffers are JACK's, the rest is the engine's.
int JackLink::Process(jack_nframes_t frames, void* arg) {
  auto* state = static_cast<LinkState*>(arg);
  state->inProcess.store(true, std::memory_order_seq_cst);
  if (state->detached.load(std::memory_order_seq_cst)) {
    for (size_t n = 0; n < state->outputBuffers.size(); ++n) {
      jack_port_t* port = state->outputPorts[n].load(std::memory_order_acquire);
      if (port != nullptr)
        std::memset(jack_port_get_buffer(port, frames), 0, frames * sizeof(float));
    }
    state->inProcess.store(false, std::memory_order_seq_cst);
    return 0;
  }
  state->frames.store(frames, std::memory_order_release);
  for (size_t n = 0; n < state->outputBuffers.size(); ++n) {
    jack_port_t* port = state->outputPorts[n].load(std::memory_order_acquire);
    state->outputBuffers[n] =
        port != nullptr ? static_cast<float*>(jack_port_get_buffer(port, frames)) : nullptr;
  }
  for (size_t n = 0; n < state->inputBuffers.size(); ++n) {
    jack_port_t* port = state->inputPorts[n].load(std::memory_order_acquire);
    state->inputBuffers[n] =
        port != nullptr ? static_cast<const float*>(jack_port_get_buffer(port, frames)) : nullptr;
  }
  state->engine->Run(frames, state->outputBuffers.data(), state->inputBuffers.data());
  state->inProcess.store(false, std::memory_order_seq_cst);
  return 0;
}

// JACK's notification thread: counted here, reported by the watch thread.
int JackLink::Xrun(void* arg) {
  linksPublished.load(std::memory_order_acquire);
  auto* state = static_cast<LinkState*>(arg);
  state->xruns.fetch_add(1, std::memory_order_acq_rel);
  state->Wake();
  return 0;
}

// JACK's notification thread (and once at the setting, on the calls
// thread): the watch has the pipes made for the new rate.
int JackLink::SampleRate(jack_nframes_t rate, void* arg) {
  linksPublished.load(std::memory_order_acquire);
  auto* state = static_cast<LinkState*>(arg);
  state->rate.store(rate, std::memory_order_release);
  state->Wake();
  return 0;
}

// Both shutdown callbacks run as a signal handler would: atomics, a copy
// into a buffer of the state's own and a semaphore post only.
void JackLink::Shutdown(void* arg) { InfoShutdown(JackFailure, nullptr, arg); }

void JackLink::InfoShutdown(jack_status_t, const char* reason, void* arg) {
  linksPublished.load(std::memory_order_acquire);
  auto* state = static_cast<LinkState*>(arg);
  if (!state->ClaimLoss()) return;
  CopyInto(state->reason, sizeof state->reason, 0, "shut the client down: ");
  CopyInto(state->reason, sizeof state->reason, std::strlen(state->reason),
           reason != nullptr ? reason : "no reason given");
  state->gone.store(true, std::memory_order_release);
  state->Wake();
}

} // namespace jcard
