// The one JACK card of the process: its devices (the JACK servers that
// answer), the open device's session and the contract's rules.
//
// Devices: the default server and the further servers of the settings, each
// listed while it answers, named "JACK (<server>)". The list is made anew at
// every BASS_ASIO_GetDeviceInfo of device 0 (or of any device before the
// first list). Device names stay valid for the life of the process. A list
// without any device says on stderr which servers were asked, once per change.
//
// Locking: one mutex guards the card's state on control threads. Waits for a
// procedure to end (Stop, Free, disabling a channel) happen with the mutex
// released, so a procedure may itself call into the card.
//
// From inside a procedure (JACK's process thread, or the own clock of a lost
// server) a call takes no lock it would wait for, never waits or allocates,
// and reaches the period
// engine of its own period directly: ChannelPause, Stop, Free, ChannelEnable
// without a procedure and ChannelReset without the rate flag always take
// effect. GetDeviceInfo, ChannelGetInfo, ChannelSetFormat and SetRate try the
// lock once and fail when another thread holds it. What needs the server or a
// new pipe fails there: Init, Start, ChannelEnable with a procedure,
// ChannelSetRate and ChannelReset with the rate flag. A Free there closes the
// JACK client at the next device list, Init, Free, enable, reset, Start or
// Stop from another thread.
//
// Threads: every method from any thread, also from inside a procedure.
#ifndef BACKENDS_JACK_CARD_CARD_H
#define BACKENDS_JACK_CARD_CARD_H

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "asio_contract.h"
#include "server/jack_link.h"
#include "settings.h"

namespace jcard {

class Card {
public:
  static Card& Instance();

  // The contract, with the library's meaning; false where the call fails.
  bool GetDeviceInfo(uint32_t device, ASIO_DEVICE_INFO* info);
  bool Init(int32_t device);
  bool Free();
  bool ChannelGetInfo(bool input, uint32_t channel, ASIO_CHANNEL_INFO* info);
  bool ChannelEnable(bool input, uint32_t channel, ASIO_SAMPLE_PROC* proc, void* user);
  bool ChannelSetFormat(bool input, uint32_t channel, uint32_t format);
  bool ChannelSetRate(bool input, uint32_t channel, double rate);
  bool SetRate(double rate);
  bool ChannelPause(bool input, uint32_t channel);
  bool ChannelReset(bool input, int32_t channel, uint32_t flags);
  bool Start(uint32_t bufferLength);
  bool Stop();

private:
  using Lock = std::unique_lock<std::mutex>;

  struct Device {
    std::string server;
    std::string name; // "JACK (<server>)"
  };

  // Whether a channel is enabled is its lane's, in the engine.
  struct Channel {
    double rate = 0; // 0: the server's
  };

  // An open device. The engine outlives the link, since a waiter may still
  // hold it after the client is closed.
  struct Session {
    std::shared_ptr<PeriodEngine> engine;
    std::unique_ptr<JackLink> link;
    std::vector<Channel> inputs;
    std::vector<Channel> outputs;
    Wiring wiring = Wiring::kPhysical;
    int quality = kDefaultQuality;
    std::vector<std::string> inputPorts; // per channel, named by the settings
    std::vector<std::string> outputPorts;
    bool quiet = false; // no status lines, only problems and xruns
    std::vector<Channel>& Channels(bool input) { return input ? inputs : outputs; }
  };

  Card() = default;

  // With the lock held, not from inside a procedure. Retire takes a session
  // freed from inside a procedure out of open_ without waiting; Settle also
  // closes it, letting the lock go meanwhile.
  void Retire();
  void Settle(Lock& lock);
  // From inside a procedure of `engine`'s period: the lock-free forms.
  static bool StopInside(PeriodEngine& engine);
  static bool FreeInside(PeriodEngine& engine);
  static bool ResetInside(PeriodEngine& engine, bool input, int32_t channel, uint32_t flags);
  // Takes the lock; from inside a procedure only tries once, false when
  // another thread holds it.
  bool TakeLock(Lock& lock);
  void ListDevices();
  const Device& Intern(const std::string& server);
  Channel* OpenChannel(bool input, uint32_t channel);
  uint64_t ChannelRateMilliHz(const Channel& channel) const;
  std::unique_ptr<ChannelPipe> MakePipe(bool input, const Channel& channel) const;
  // Connects an enabled channel's port; what it is connected to, for stderr.
  static WiredPort Wire(Session& session, bool input, size_t channel);
  // From a link's watch thread, never under the lock.
  void FollowRate(const PeriodEngine* engine);
  // Waits, with the lock let go, until every procedure of the session has ended.
  static void WaitPeriodEnd(Lock& lock, const std::shared_ptr<PeriodEngine>& engine);

  std::mutex mutex_;
  std::deque<Device> known_;           // every device ever listed; never shrinks
  std::vector<const Device*> devices_; // the last list
  bool listed_ = false;
  std::string absentReported_;  // the servers last said to be absent, empty once one answers
  std::string missingReported_; // the named ports last said to be missing
  std::shared_ptr<Session> open_;
  std::vector<std::shared_ptr<Session>> retired_; // freed from inside a procedure
};

} // namespace jcard

#endif
