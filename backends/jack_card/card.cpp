#include "card.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace jcard {
namespace {

// A channel rate converts to at most 16 times or a 16th of the server's:
// every pipe then holds its buffers for JACK's longest period.
constexpr double kMaxRateRatio = 16;
constexpr double kMinRate = 1000;
constexpr double kMaxRate = 768000;

// The named ports that `server` lacks, as one line for standard error with
// the ports it has; empty when every one is there. The card's own ports
// (client:in_1 ...) exist only once a run has opened them.
std::string MissingPorts(const Settings& settings, const std::string& server,
                         const JackLink::ServerPorts& ports) {
  std::string report;
  for (bool input : {true, false}) {
    const std::vector<std::string>& present = input ? ports.sources : ports.sinks;
    std::string missing;
    for (const std::string& entry : input ? settings.inputPorts : settings.outputPorts) {
      // An input records from one port; only an output entry joins several.
      for (const std::string& name : input ? std::vector<std::string>{entry} : SplitPeers(entry)) {
        if (name.empty()) continue;
        if (name.compare(0, settings.client.size() + 1, settings.client + ":") == 0) continue;
        if (std::find(present.begin(), present.end(), name) != present.end()) continue;
        missing += (missing.empty() ? "\"" : ", \"") + name + "\"";
      }
    }
    if (missing.empty()) continue;
    std::string list;
    for (const std::string& name : present) list += (list.empty() ? "" : ", ") + name;
    report += "jack card: server \"" + server + "\" has no port " + missing + " (" +
              (input ? "JCARD_INPUTS" : "JCARD_OUTPUTS") + "), so it lists no device; the ports " +
              (input ? "to record from" : "to play to") +
              " are: " + (list.empty() ? std::string("none") : list) + "\n";
  }
  return report;
}

} // namespace

Card& Card::Instance() {
  // Never destroyed: the module and JACK's threads may outlive static destruction.
  static Card* card = new Card;
  return *card;
}

void Card::Retire() {
  if (open_ != nullptr && open_->engine->Freed()) retired_.push_back(std::move(open_));
}

void Card::Settle(Lock& lock) {
  Retire();
  if (retired_.empty()) return;
  std::vector<std::shared_ptr<Session>> closing;
  closing.swap(retired_);
  lock.unlock();
  for (const std::shared_ptr<Session>& session : closing) {
    session->engine->WaitPeriodEnd();
    session->link.reset();
  }
  closing.clear();
  lock.lock();
}

bool Card::TakeLock(Lock& lock) {
  if (PeriodEngine::Current() == nullptr) {
    lock.lock();
    Retire();
    return true;
  }
  return lock.try_lock() && open_ != nullptr && !open_->engine->Freed();
}

// Inside a procedure. Real-time: atomics of the period's own engine only.
bool Card::StopInside(PeriodEngine& engine) {
  if (engine.Freed() || !engine.Running()) return false;
  // The client stays active, calling nothing: a later Start resumes it, Free closes it.
  engine.SetRunning(false);
  return true;
}

// Inside a procedure. Real-time: the session is moved out by the next call
// from another thread (Retire), which also closes its client.
bool Card::FreeInside(PeriodEngine& engine) {
  if (!engine.MarkFreed()) return false;
  engine.SetRunning(false);
  return true;
}

// Inside a procedure. Real-time: a rate reset needs a new pipe and fails here.
bool Card::ResetInside(PeriodEngine& engine, bool input, int32_t channel, uint32_t flags) {
  if (engine.Freed() || (flags & ASIO_RESET_RATE) != 0) return false;
  size_t first = 0;
  size_t last = engine.Lanes(input);
  if (channel != -1) {
    if (channel < 0 || static_cast<size_t>(channel) >= last) return false;
    first = static_cast<size_t>(channel);
    last = first + 1;
  }
  for (size_t n = first; n < last; ++n) {
    if (flags & ASIO_RESET_DISABLE) engine.Disable(input, n);
    if (flags & ASIO_RESET_UNPAUSE) engine.Unpause(input, n);
  }
  return true;
}

void Card::WaitPeriodEnd(Lock& lock, const std::shared_ptr<PeriodEngine>& engine) {
  lock.unlock();
  engine->WaitPeriodEnd();
  lock.lock();
}

const Card::Device& Card::Intern(const std::string& server) {
  for (const Device& device : known_) {
    if (device.server == server) return device;
  }
  known_.push_back(Device{server, "JACK (" + server + ")"});
  return known_.back();
}

// Not from inside a procedure: asking a server opens a client.
void Card::ListDevices() {
  const Settings settings = ReadSettings();
  std::vector<const Device*> devices;
  // A named port that is missing would leave its channel silent: the server
  // is no device until it is there, so that a host fails before it records.
  const bool named = std::any_of(settings.inputPorts.begin(), settings.inputPorts.end(),
                                 [](const std::string& p) { return !p.empty(); }) ||
                     std::any_of(settings.outputPorts.begin(), settings.outputPorts.end(),
                                 [](const std::string& p) { return !p.empty(); });
  std::string missing;
  for (const std::string& server : settings.servers) {
    const bool open =
        open_ != nullptr && open_->link->Server() == server && !open_->link->ServerGone();
    JackLink::ServerPorts ports;
    if (!open && !JackLink::Answers(server, settings.client, named ? &ports : nullptr)) continue;
    const std::string lacking = open || !named ? "" : MissingPorts(settings, server, ports);
    if (lacking.empty())
      devices.push_back(&Intern(server));
    else
      missing += lacking;
  }
  if (missing != missingReported_) {
    missingReported_ = missing;
    std::fputs(missing.c_str(), stderr);
  }
  // Said once per change: a host may list the devices often.
  std::string absent;
  if (devices.empty() && missing.empty()) {
    for (const std::string& server : settings.servers)
      absent += (absent.empty() ? "\"" : ", \"") + server + "\"";
  }
  if (absent != absentReported_) {
    absentReported_ = absent;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!absent.empty())
      std::fprintf(stderr,
                   "jack card: no JACK server answers (%s): start one (jackd), or run the "
                   "host under PipeWire's pw-jack, which finds PipeWire's daemon through "
                   "XDG_RUNTIME_DIR (%s%s%s)\n",
                   absent.c_str(), runtime != nullptr ? "\"" : "",
                   runtime != nullptr ? runtime : "not set", runtime != nullptr ? "\"" : "");
  }
  devices_.swap(devices);
  listed_ = true;
}

Card::Channel* Card::OpenChannel(bool input, uint32_t channel) {
  if (open_ == nullptr) return nullptr;
  std::vector<Channel>& channels = open_->Channels(input);
  return channel < channels.size() ? &channels[channel] : nullptr;
}

uint64_t Card::ChannelRateMilliHz(const Channel& channel) const {
  if (channel.rate == 0) return open_->link->RateMilliHz();
  return static_cast<uint64_t>(std::llround(channel.rate * 1000));
}

std::unique_ptr<ChannelPipe> Card::MakePipe(bool input, const Channel& channel) const {
  return ChannelPipe::Create(input, ChannelRateMilliHz(channel), open_->link->RateMilliHz(),
                             open_->quality);
}

bool Card::GetDeviceInfo(uint32_t device, ASIO_DEVICE_INFO* info) {
  const bool inside = PeriodEngine::Current() != nullptr;
  Lock lock(mutex_, std::defer_lock);
  if (inside) {
    if (!lock.try_lock()) return false;
  } else {
    lock.lock();
    Settle(lock);
  }
  if (info == nullptr) return false;
  // Not from inside a procedure: asking a server opens a client.
  if ((device == 0 || !listed_) && !inside) ListDevices();
  if (device >= devices_.size()) return false;
  info->name = devices_[device]->name.c_str();
  info->driver = "jack";
  return true;
}

bool Card::Init(int32_t device) {
  if (PeriodEngine::Current() != nullptr) return false;
  Lock lock(mutex_);
  Settle(lock);
  // One device per process, as with a real ASIO driver: Free comes first.
  if (open_ != nullptr || device < 0) return false;
  if (!listed_) ListDevices();
  if (static_cast<size_t>(device) >= devices_.size()) return false;
  const Settings settings = ReadSettings();
  // Made before the link: a link is destroyed only without the lock, which
  // its watch thread may be waiting for.
  auto session = std::make_shared<Session>();
  session->wiring = settings.wiring;
  session->quality = settings.quality;
  session->inputPorts = settings.inputPorts;
  session->outputPorts = settings.outputPorts;
  session->quiet = settings.quiet;
  session->link =
      JackLink::Open(devices_[device]->server, settings.client,
                     [](const PeriodEngine* engine) { Card::Instance().FollowRate(engine); });
  if (session->link == nullptr) return false;
  session->engine = session->link->Engine();
  try {
    session->inputs.assign(session->link->PhysicalPorts(true).size(), Channel());
    session->outputs.assign(session->link->PhysicalPorts(false).size(), Channel());
  } catch (const std::bad_alloc&) {
    lock.unlock();
    session->link.reset();
    return false;
  }
  open_ = std::move(session);
  return true;
}

bool Card::Free() {
  if (PeriodEngine* inside = PeriodEngine::Current()) return FreeInside(*inside);
  Lock lock(mutex_);
  Settle(lock);
  if (open_ == nullptr) return false;
  std::shared_ptr<Session> session = std::move(open_);
  // A procedure that freed it meanwhile has had the call.
  const bool freed = session->engine->MarkFreed();
  session->engine->SetRunning(false);
  // The link's watch thread may be waiting for this lock (a rate change).
  lock.unlock();
  session->engine->WaitPeriodEnd();
  session->link.reset();
  return freed;
}

bool Card::ChannelGetInfo(bool input, uint32_t channel, ASIO_CHANNEL_INFO* info) {
  Lock lock(mutex_, std::defer_lock);
  if (!TakeLock(lock) || info == nullptr || open_ == nullptr) return false;
  const std::vector<std::string>& names = open_->link->ChannelNames(input);
  if (channel >= names.size()) return false;
  info->group = 0;
  info->format = ASIO_FORMAT_16BIT;
  std::memset(info->name, 0, sizeof info->name);
  std::memcpy(info->name, names[channel].data(),
              std::min(names[channel].size(), sizeof info->name - 1));
  return true;
}

bool Card::ChannelEnable(bool input, uint32_t channel, ASIO_SAMPLE_PROC* proc, void* user) {
  if (PeriodEngine* inside = PeriodEngine::Current()) {
    // A new pipe allocates, a new port needs the server: only a disable here.
    if (proc != nullptr || inside->Freed() || channel >= inside->Lanes(input)) return false;
    inside->Disable(input, channel);
    return true;
  }
  Lock lock(mutex_);
  Settle(lock);
  Channel* target = OpenChannel(input, channel);
  if (target == nullptr) return false;
  const std::shared_ptr<Session> session = open_;
  const std::shared_ptr<PeriodEngine> engine = session->engine;
  // The procedure it disables or replaces must not be running when this
  // returns, also one that disabled its own lane and is still in its call.
  if (proc == nullptr) {
    engine->Disable(input, channel);
    lock.unlock();
    engine->WaitLaneIdle(input, channel);
    return true;
  }
  if (!session->link->HasPort(input, channel) && !session->link->RegisterPort(input, channel))
    return false;
  engine->Disable(input, channel);
  lock.unlock();
  engine->WaitLaneIdle(input, channel);
  lock.lock();
  Retire();
  if (open_ != session) return false;
  // Built after the wait: a rate change meanwhile skipped the disabled lane.
  std::unique_ptr<ChannelPipe> pipe = MakePipe(input, *target);
  if (pipe == nullptr) return false;
  engine->Enable(input, channel, proc, user, std::move(pipe));
  if (engine->Running()) {
    const WiredPort wired = Wire(*session, input, channel);
    if (!wired.own.empty() && !session->quiet)
      std::fprintf(stderr, "jack card: %s\n", PortReport({wired}).c_str());
  }
  return true;
}

// The only format is 16-bit: nothing to keep.
bool Card::ChannelSetFormat(bool input, uint32_t channel, uint32_t format) {
  Lock lock(mutex_, std::defer_lock);
  if (!TakeLock(lock)) return false;
  return OpenChannel(input, channel) != nullptr && format == ASIO_FORMAT_16BIT;
}

// Never waits: the caller may hold a lock that the running procedure needs.
bool Card::ChannelSetRate(bool input, uint32_t channel, double rate) {
  if (PeriodEngine::Current() != nullptr) return false;
  Lock lock(mutex_);
  Retire();
  Channel* target = OpenChannel(input, channel);
  if (target == nullptr) return false;
  const double server = open_->link->Rate();
  const bool valid =
      rate == 0 || (std::isfinite(rate) && rate >= kMinRate && rate <= kMaxRate &&
                    rate <= server * kMaxRateRatio && rate * kMaxRateRatio >= server);
  if (!valid) return false;
  Channel changed = *target;
  changed.rate = rate;
  if (open_->engine->Enabled(input, channel)) {
    // A fresh pipe: the new rate starts from an empty resampler.
    std::unique_ptr<ChannelPipe> pipe = MakePipe(input, changed);
    if (pipe == nullptr) return false;
    open_->engine->ReplacePipe(input, channel, std::move(pipe));
  }
  target->rate = rate;
  return true;
}

WiredPort Card::Wire(Session& session, bool input, size_t channel) {
  const std::vector<std::string>& named = input ? session.inputPorts : session.outputPorts;
  return session.link->Wire(input, channel, session.wiring,
                            channel < named.size() ? named[channel] : std::string());
}

// The watch thread of `engine`'s link: its server's rate changed. Every
// enabled channel gets a pipe for the new rate, taken at the next period.
// Never closes a session: that would join this very thread.
void Card::FollowRate(const PeriodEngine* engine) {
  Lock lock(mutex_);
  if (open_ == nullptr || open_->engine.get() != engine || open_->engine->Freed()) return;
  for (bool input : {false, true}) {
    const std::vector<Channel>& channels = open_->Channels(input);
    for (size_t n = 0; n < channels.size(); ++n) {
      if (!open_->engine->Enabled(input, n)) continue;
      std::unique_ptr<ChannelPipe> pipe = MakePipe(input, channels[n]);
      if (pipe != nullptr) open_->engine->ReplacePipe(input, n, std::move(pipe));
    }
  }
  if (!open_->quiet)
    std::fprintf(stderr, "jack card: server \"%s\" runs at %.0f Hz now\n",
                 open_->link->Server().c_str(), open_->link->Rate());
}

// The device runs at the server's rate, which a client cannot change.
bool Card::SetRate(double rate) {
  Lock lock(mutex_, std::defer_lock);
  if (!TakeLock(lock)) return false;
  return open_ != nullptr && rate == open_->link->Rate();
}

bool Card::ChannelPause(bool input, uint32_t channel) {
  PeriodEngine* engine = PeriodEngine::Current();
  Lock lock(mutex_, std::defer_lock);
  if (engine == nullptr) {
    lock.lock();
    Retire();
    if (open_ == nullptr) return false;
    engine = open_->engine.get();
  }
  if (engine->Freed() || channel >= engine->Lanes(input) || !engine->Enabled(input, channel))
    return false;
  engine->Pause(input, channel);
  return true;
}

bool Card::ChannelReset(bool input, int32_t channel, uint32_t flags) {
  if (PeriodEngine* inside = PeriodEngine::Current())
    return ResetInside(*inside, input, channel, flags);
  Lock lock(mutex_);
  Settle(lock);
  if (open_ == nullptr) return false;
  std::vector<Channel>& channels = open_->Channels(input);
  size_t first = 0;
  size_t last = channels.size();
  if (channel != -1) { // -1: every channel of the direction
    if (channel < 0 || static_cast<size_t>(channel) >= channels.size()) return false;
    first = static_cast<size_t>(channel);
    last = first + 1;
  }
  const std::shared_ptr<PeriodEngine> engine = open_->engine;
  for (size_t n = first; n < last; ++n) {
    if (flags & ASIO_RESET_DISABLE) engine->Disable(input, n);
    if (flags & ASIO_RESET_UNPAUSE) engine->Unpause(input, n);
    if (flags & ASIO_RESET_RATE) {
      Channel& target = channels[n];
      target.rate = 0;
      if (engine->Enabled(input, n)) {
        std::unique_ptr<ChannelPipe> pipe = MakePipe(input, target);
        if (pipe != nullptr) engine->ReplacePipe(input, n, std::move(pipe));
      }
    }
  }
  if (flags & ASIO_RESET_DISABLE) {
    lock.unlock();
    for (size_t n = first; n < last; ++n) engine->WaitLaneIdle(input, n);
  }
  return true;
}

// The server's own period is used whatever the length asked.
bool Card::Start(uint32_t) {
  if (PeriodEngine::Current() != nullptr) return false;
  Lock lock(mutex_);
  Settle(lock);
  const std::shared_ptr<Session> session = open_;
  if (session == nullptr || session->engine->Running()) return false;
  session->engine->Collect();
  if (!session->link->Activate()) return false;
  // Wired before the first period that calls a procedure: a recording
  // starts with what the connected ports carry, not with silence.
  std::vector<WiredPort> wired;
  for (bool input : {false, true}) {
    const std::vector<Channel>& channels = session->Channels(input);
    for (size_t n = 0; n < channels.size(); ++n) {
      if (!session->engine->Enabled(input, n)) continue;
      WiredPort port = Wire(*session, input, n);
      if (!port.own.empty()) wired.push_back(std::move(port));
    }
  }
  session->engine->SetRunning(true);
  if (!session->quiet)
    std::fprintf(stderr, "jack card: client \"%s\" on server \"%s\": %s\n",
                 session->link->ClientName().c_str(), session->link->Server().c_str(),
                 PortReport(wired).c_str());
  return true;
}

bool Card::Stop() {
  if (PeriodEngine* inside = PeriodEngine::Current()) return StopInside(*inside);
  Lock lock(mutex_);
  Settle(lock);
  const std::shared_ptr<Session> session = open_;
  if (session == nullptr || !session->engine->Running()) return false;
  session->engine->SetRunning(false);
  WaitPeriodEnd(lock, session->engine);
  Retire();
  if (open_ == session && !session->engine->Running()) {
    session->link->Deactivate();
    session->link->ReportXruns();
  }
  return true;
}

} // namespace jcard
