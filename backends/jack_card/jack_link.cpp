/*
 * Opens a client on a named JACK server and turns JACK's callbacks into engine runs, an xrun count
 * and a flag for a lost server. Open sizes everything the callbacks touch before it sets them, and
 * they get the link's raw pointer, so the link has to outlive the client. Registered ports go into
 * atomic slots that Process reads each period. Connections come after Activate, since Wire does
 * nothing on an inactive client.
 */
#include "jack_link.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "jack_messages.h"

namespace jcard {
namespace {

// JackServerName makes jack_client_open read one more argument, the server's name, so every open
// with these options has to pass it.
constexpr jack_options_t kOpenOptions =
    static_cast<jack_options_t>(JackNoStartServer | JackServerName);

// JACK's notification thread exists from jack_client_open on and hears of a
// link only through the server, an order that the thread checkers cannot
// see. Every link is published here once set up, before its callbacks are
// set; the callbacks of that thread read it before they touch the link.
std::atomic<uint64_t> linksPublished{0};

// JACK returns null when no port matches, which gives an empty list here; otherwise the array ends
// in a null pointer and goes back through jack_free.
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

// From the shutdown callback, which JACK runs as if it were a signal handler.
void WriteAll(const char* text) {
  // write may take only part of the text, so the loop goes on from where it stopped; an error ends
  // it, as a callback of this kind has nobody to tell.
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

} // namespace

// Proves the server by opening a client and closing it at once, so a probe leaves nothing behind.
bool JackLink::Answers(const std::string& server, const std::string& client) {
  RouteJackMessages();
  QuietJack quiet;
  jack_status_t status{};
  jack_client_t* probe = jack_client_open(client.c_str(), kOpenOptions, &status, server.c_str());
  if (probe == nullptr) return false;
  jack_client_close(probe);
  return true;
}

std::unique_ptr<JackLink> JackLink::Open(const std::string& server, const std::string& client) {
  RouteJackMessages();
  jack_client_t* opened = nullptr;
  {
    QuietJack quiet;
    jack_status_t status{};
    opened = jack_client_open(client.c_str(), kOpenOptions, &status, server.c_str());
  }
  if (opened == nullptr) {
    std::fprintf(stderr, "jack card: no JACK server \"%s\" answers\n", server.c_str());
    return nullptr;
  }
  // Until the link exists nobody owns the client, so a failed allocation closes it by hand; from
  // here on each early return leaves that to the destructor.
  std::unique_ptr<JackLink> link(new (std::nothrow) JackLink(opened, server));
  if (link == nullptr) {
    jack_client_close(opened);
    return nullptr;
  }
  try {
    link->rate_ = jack_get_sample_rate(opened);
    // Directions are named from JACK's side: a physical capture port gives out audio and is
    // therefore an output, a playback port an input.
    link->capturePorts_ = PortNames(opened, JackPortIsPhysical | JackPortIsOutput);
    link->playbackPorts_ = PortNames(opened, JackPortIsPhysical | JackPortIsInput);
    const size_t inputs = link->capturePorts_.size();
    const size_t outputs = link->playbackPorts_.size();
    link->engine_ = std::make_shared<PeriodEngine>(inputs, outputs);
    // The slot arrays get their size once and never grow, so the process thread can index them
    // without a lock. Their atomics are set to null one by one because array new need not
    // initialise them.
    link->inputPorts_.reset(new std::atomic<jack_port_t*>[inputs]);
    link->outputPorts_.reset(new std::atomic<jack_port_t*>[outputs]);
    for (size_t n = 0; n < inputs; ++n) link->inputPorts_[n].store(nullptr);
    for (size_t n = 0; n < outputs; ++n) link->outputPorts_[n].store(nullptr);
    link->inputBuffers_.assign(inputs, nullptr);
    link->outputBuffers_.assign(outputs, nullptr);
    link->shutdownNotice_ = "jack card: server \"" + server + "\" shut the client down: ";
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  linksPublished.fetch_add(1, std::memory_order_release);
  // JACK wants its callbacks set before the client is activated, which is why this belongs to the
  // open and not to Activate.
  if (link->rate_ == 0 || jack_set_process_callback(opened, &JackLink::Process, link.get()) != 0 ||
      jack_set_xrun_callback(opened, &JackLink::Xrun, link.get()) != 0) {
    return nullptr;
  }
  jack_on_info_shutdown(opened, &JackLink::Shutdown, link.get());
  return link;
}

JackLink::JackLink(jack_client_t* client, std::string server)
    : client_(client), server_(std::move(server)) {}

// Closing comes before the last report, so that no callback can still add to the count or use the
// link while its members go away.
JackLink::~JackLink() {
  Deactivate();
  jack_client_close(client_);
  ReportXruns();
}

bool JackLink::HasPort(bool input, size_t channel) const {
  return PortSlot(input, channel).load(std::memory_order_acquire) != nullptr;
}

bool JackLink::RegisterPort(bool input, size_t channel) {
  if (HasPort(input, channel)) return true;
  jack_port_t* port =
      jack_port_register(client_, PortName(input, channel).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                         input ? JackPortIsInput : JackPortIsOutput, 0);
  if (port == nullptr) return false;
  // The release pairs with the acquire in Process, which picks the port up in the first period
  // that sees it; until then the channel has a null buffer.
  PortSlot(input, channel).store(port, std::memory_order_release);
  return true;
}

bool JackLink::Activate() {
  // Repeated calls are harmless: an active client is not activated again, and the answer is
  // whether the client is active, not whether this call did it.
  if (!active_ && !ServerGone() && jack_activate(client_) == 0) active_ = true;
  return active_;
}

// The engine calls no procedure any more: JACK stops the process thread,
// which may only be waiting for its next period.
void JackLink::Deactivate() {
  if (!active_) return;
  jack_deactivate(client_);
  active_ = false;
  // Comes after jack_deactivate, since before it returns the process thread may still be inside
  // the engine's Run.
  if (engine_ != nullptr) engine_->ForgetProcessThread();
}

void JackLink::Connect(const char* from, const char* to) {
  const int result = jack_connect(client_, from, to);
  // EEXIST means that the two ports are connected already, which is the wanted result.
  if (result != 0 && result != EEXIST)
    std::fprintf(stderr, "jack card: cannot connect \"%s\" to \"%s\"\n", from, to);
}

// `channel` must be below the direction's port count, as neither the slot nor the physical name is
// checked against it.
void JackLink::Wire(bool input, size_t channel, Wiring wiring) {
  jack_port_t* port = PortSlot(input, channel).load(std::memory_order_acquire);
  if (!active_ || port == nullptr) return;
  const char* own = jack_port_name(port);
  switch (wiring) {
  case Wiring::kPhysical: {
    const std::string& physical = PhysicalPorts(input)[channel];
    if (input) {
      Connect(physical.c_str(), own);
    } else {
      Connect(own, physical.c_str());
    }
    break;
  }
  case Wiring::kLoopback: {
    // The two directions may differ in size: with 2 inputs and 8 outputs, output channel 5 has no
    // input to loop to, and its partner slot is not read.
    const size_t others = input ? playbackPorts_.size() : capturePorts_.size();
    jack_port_t* other =
        channel < others ? PortSlot(!input, channel).load(std::memory_order_acquire) : nullptr;
    // A partner not registered yet is no error; wiring that partner later makes the same
    // connection from its side.
    if (other == nullptr) break;
    if (input) {
      Connect(jack_port_name(other), own);
    } else {
      Connect(own, jack_port_name(other));
    }
    break;
  }
  case Wiring::kNone:
    break;
  }
}

void JackLink::ReportXruns() {
  // Read once, so that the number printed and the number remembered agree even if an xrun arrives
  // in between: 5 counted and 3 reported prints 2 and remembers 5.
  const uint64_t xruns = xruns_.load(std::memory_order_acquire);
  if (xruns == xrunsReported_) return;
  std::fprintf(stderr, "jack card: %llu xrun%s on server \"%s\"\n",
               static_cast<unsigned long long>(xruns - xrunsReported_),
               xruns - xrunsReported_ == 1 ? "" : "s", server_.c_str());
  xrunsReported_ = xruns;
}

// Process thread. Real-time: no lock, no allocation, no I/O; the port
// buffers are JACK's, the rest is the engine's.
int JackLink::Process(jack_nframes_t frames, void* self) {
  auto* link = static_cast<JackLink*>(self);
  // Buffers are asked for anew each period, because JACK does not promise the same address for the
  // next one. Channels without a port hand the engine null.
  for (size_t n = 0; n < link->outputBuffers_.size(); ++n) {
    jack_port_t* port = link->outputPorts_[n].load(std::memory_order_acquire);
    link->outputBuffers_[n] =
        port != nullptr ? static_cast<float*>(jack_port_get_buffer(port, frames)) : nullptr;
  }
  for (size_t n = 0; n < link->inputBuffers_.size(); ++n) {
    jack_port_t* port = link->inputPorts_[n].load(std::memory_order_acquire);
    link->inputBuffers_[n] =
        port != nullptr ? static_cast<const float*>(jack_port_get_buffer(port, frames)) : nullptr;
  }
  link->engine_->Run(frames, link->outputBuffers_.data(), link->inputBuffers_.data());
  // Any other value would tell JACK that the client failed and have it taken out of the graph.
  return 0;
}

// JACK's notification thread.
int JackLink::Xrun(void* self) {
  linksPublished.load(std::memory_order_acquire);
  static_cast<JackLink*>(self)->xruns_.fetch_add(1, std::memory_order_acq_rel);
  return 0;
}

// Runs as a signal handler would: an atomic and write(2) only.
void JackLink::Shutdown(jack_status_t, const char* reason, void* self) {
  linksPublished.load(std::memory_order_acquire);
  auto* link = static_cast<JackLink*>(self);
  // The flag goes up before the notice is written, so ServerGone does not wait for stderr.
  link->serverGone_.store(true, std::memory_order_release);
  WriteAll(link->shutdownNotice_.c_str());
  WriteAll(reason != nullptr ? reason : "no reason given");
  WriteAll("\n");
}

} // namespace jcard
