#include "audio/asio.h"

#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include "asio_contract.h"

namespace asio {
namespace {
// Routes of closed streams, left to the library until it frees the device
// that may still call them, or until the module is unloaded.
std::atomic<EnabledChannel::Route*> silencedRoutes{nullptr};
void DeleteRoutes(EnabledChannel::Route* route);
struct SilencedRoutesKeeper {
  ~SilencedRoutesKeeper() { DeleteRoutes(silencedRoutes.exchange(nullptr)); }
} silencedRoutesKeeper;

// Advanced only when the library's device really changes: a failed Init or
// Free leaves the device, and every channel enabled on it, as it was.
std::atomic<uint64_t> session{0};
void NextSession() { session.fetch_add(1, std::memory_order_acq_rel); }

ASIO_BOOL Flag(Direction direction) { return static_cast<ASIO_BOOL>(direction); }
// The library takes channels as unsigned; the sign-widened value passes as its bits.
uint32_t Bits(int32_t channel) { return static_cast<uint32_t>(channel); }
} // namespace

// Where the library's calls for one enabled channel go. A silenced route
// (no procedure) returns at once.
struct EnabledChannel::Route {
  std::atomic<SampleProc> proc{nullptr};
  std::atomic<void*> user{nullptr};
  std::atomic<int32_t> calls{0}; // calls of the library inside Call now
  Route* next = nullptr;         // in the list of silenced routes

  // The library's procedure for every channel: hands the period to the
  // stream's own procedure. The ASIO library's thread; as real-time as the
  // procedure. The count is taken before the procedure is read, so that a
  // silencing that has seen no call in progress is never passed by one.
  static uint32_t AUDIO_CALL Call(ASIO_BOOL, uint32_t channel, void* buffer, uint32_t length,
                                  void* user) {
    auto* route = static_cast<Route*>(user);
    route->calls.fetch_add(1);
    uint32_t result = 0;
    if (SampleProc proc = route->proc.load()) {
      result = proc(route->user.load(), static_cast<int32_t>(channel), buffer, length);
    }
    route->calls.fetch_sub(1);
    return result;
  }

  // Host thread: from its return on, no call reaches the procedure.
  void Silence() {
    proc.store(nullptr);
    while (calls.load() != 0) {
      std::this_thread::yield();
    }
  }
};

namespace {
void DeleteRoutes(EnabledChannel::Route* route) {
  while (route != nullptr) {
    EnabledChannel::Route* next = route->next;
    delete route;
    route = next;
  }
}
} // namespace

bool GetDeviceInfo(int32_t index, DeviceInfo* info) {
  ASIO_DEVICE_INFO library{};
  if (BASS_ASIO_GetDeviceInfo(static_cast<uint32_t>(index), &library) == 0) {
    return false;
  }
  info->name = library.name;
  return true;
}
int32_t Init(int32_t index) {
  const int32_t opened = BASS_ASIO_Init(index);
  if (opened != 0) {
    NextSession();
  }
  return opened;
}
// A device freed takes every channel with it: no route silenced before is
// called again. Init and Free come from one host thread at a time (the
// driver's lock, or a rescan, which overlaps nothing), so no route of a
// device opened later is among them.
bool Free() {
  if (BASS_ASIO_Free() == 0) {
    return false;
  }
  NextSession();
  DeleteRoutes(silencedRoutes.exchange(nullptr));
  return true;
}
bool ChannelGetInfo(Direction direction, int32_t channel, ChannelInfo* info) {
  ASIO_CHANNEL_INFO library{};
  if (BASS_ASIO_ChannelGetInfo(Flag(direction), Bits(channel), &library) == 0) {
    return false;
  }
  static_assert(sizeof info->name == sizeof library.name, "channel names are 32 bytes");
  std::memcpy(info->name, library.name, sizeof info->name);
  return true;
}
void ChannelSetFormat16(Direction direction, int32_t channel) {
  BASS_ASIO_ChannelSetFormat(Flag(direction), Bits(channel), ASIO_FORMAT_16BIT);
}
void ChannelSetRate(Direction direction, int32_t channel, double rate) {
  BASS_ASIO_ChannelSetRate(Flag(direction), Bits(channel), rate);
}
void SetRate(double rate) { BASS_ASIO_SetRate(rate); }
void ChannelPause(Direction direction, int32_t channel) {
  BASS_ASIO_ChannelPause(Flag(direction), Bits(channel));
}
bool ChannelDisable(Direction direction, int32_t channel) {
  return BASS_ASIO_ChannelReset(Flag(direction), channel, ASIO_RESET_DISABLE) != 0;
}
void ChannelUnpause(Direction direction, int32_t channel) {
  BASS_ASIO_ChannelReset(Flag(direction), channel, ASIO_RESET_UNPAUSE);
}
void Start() { BASS_ASIO_Start(0); }
void Stop() { BASS_ASIO_Stop(); }

uint64_t Session() { return session.load(std::memory_order_acquire); }

EnabledChannel::EnabledChannel(Direction direction)
    : direction_(direction), route_(new (std::nothrow) Route) {}

EnabledChannel::~EnabledChannel() {
  Retire();
  // A silenced route is the library's until its device is freed.
  if (!silenced_) {
    delete route_;
  }
}

// No call into the library: the channel may carry another stream's procedure
// by now, which a disable would silence too.
void EnabledChannel::Retire() {
  if (route_ == nullptr || silenced_) {
    return;
  }
  int32_t channel = 0;
  if (!Current(&channel)) {
    held_ = false;
    return;
  }
  route_->Silence();
  route_->next = silencedRoutes.load();
  while (!silencedRoutes.compare_exchange_weak(route_->next, route_)) {
  }
  silenced_ = true;
  held_ = false;
}

void EnabledChannel::CutOff() {
  if (route_ != nullptr) {
    route_->Silence();
  }
}

bool EnabledChannel::Enable(int32_t channel, SampleProc proc, void* user) {
  // Stored before the library can call through the route; the user first, so
  // that a route cut off while the library still calls it never pairs the
  // new procedure with the old user.
  route_->user.store(user);
  route_->proc.store(proc);
  if (BASS_ASIO_ChannelEnable(Flag(direction_), Bits(channel), &Route::Call, route_) == 0) {
    return false;
  }
  held_ = true;
  channel_ = channel;
  session_ = Session();
  return true;
}

bool EnabledChannel::Current(int32_t* channel) const {
  if (!held_ || session_ != Session()) {
    return false;
  }
  *channel = channel_;
  return true;
}

bool EnabledChannel::Disable() {
  int32_t channel = 0;
  if (Current(&channel) && !ChannelDisable(direction_, channel)) {
    return false;
  }
  held_ = false;
  return true;
}

} // namespace asio
