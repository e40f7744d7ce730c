// The module's only way to the ASIO access library, in the module's own
// types: nothing above this layer sees the library's records, booleans or
// calling convention. Each call passes its arguments through unchanged; the
// callers decide which results matter. Channels are the block's int16 channel
// widened with its sign.
//
// Threads: any thread; the library serialises its own state.
#ifndef AUDIO_ASIO_H
#define AUDIO_ASIO_H

#include <cstdint>

namespace asio {

enum class Direction : int32_t { kOutput = 0, kInput = 1 };

// A channel's sample procedure, called on the library's own thread once per
// period: consumes (input) or fills (output) `length` bytes of `buffer` and
// returns the bytes it wrote (output) or 0 (input).
using SampleProc = uint32_t (*)(void* user, int32_t channel, void* buffer, uint32_t length);

struct DeviceInfo {
  const char* name; // the library's text: valid until its next enumeration
};

struct ChannelInfo {
  char name[32]; // zero-terminated within the field
};

bool GetDeviceInfo(int32_t index, DeviceInfo* info);
int32_t Init(int32_t index); // non-zero when the device opened
bool Free();                 // false when the library had no device to free, or failed
bool ChannelGetInfo(Direction direction, int32_t channel, ChannelInfo* info);
void ChannelSetFormat16(Direction direction, int32_t channel);
void ChannelSetRate(Direction direction, int32_t channel, double rate);
void SetRate(double rate);
void ChannelPause(Direction direction, int32_t channel);
bool ChannelDisable(Direction direction, int32_t channel); // reset flag 1; false if refused
void ChannelUnpause(Direction direction, int32_t channel); // reset flag 4
void Start();                                              // device default buffer length
void Stop();

// Device sessions: every Init that opens a device and every Free that closes
// one begins a new session. A number taken while a channel was enabled tells
// later whether the device that holds the channel is still the one open.
uint64_t Session();

// A channel that a stream enabled with its sample procedure, remembered only
// for the session of the enable: a Free takes every channel off the device,
// and in a later session the same number may carry another stream, which a
// disable through this record must not silence.
//
// The library calls the procedure through a small route of the record's own,
// made with the record. A stream that goes away while its channel may still
// be enabled silences its route and leaves it to the library, so that a
// closed stream is never reached; a Free that closes the device reclaims it.
// Threads: the owning stream's host threads, one at a time; the route is read
// by the library's thread.
class EnabledChannel {
public:
  explicit EnabledChannel(Direction direction);
  ~EnabledChannel();
  EnabledChannel(const EnabledChannel&) = delete;
  EnabledChannel& operator=(const EnabledChannel&) = delete;

  // False when the route could not be made: the stream cannot be used.
  bool Valid() const { return route_ != nullptr; }

  // ChannelEnable; the channel is remembered when the library took it.
  bool Enable(int32_t channel, SampleProc proc, void* user);
  // True, with its number, while the channel is enabled in this session.
  bool Current(int32_t* channel) const;
  // Disables the channel when it is still this session's, and forgets it.
  // False when the library refused: the channel stays remembered, so that a
  // later disable tries again.
  bool Disable();
  void Forget() { held_ = false; }
  // The stream is going away: a channel still enabled in this session keeps
  // its route, silenced, so that no call reaches the stream once this
  // returns. Makes no call into the library. Waits at most for a procedure
  // call in progress.
  void Retire();
  // From its return on, no call through the route reaches the procedure or
  // its user until the next Enable. Waits at most for a call in progress.
  void CutOff();

  // Where the library's calls for the channel go; asio.cpp alone sees inside.
  struct Route;

private:
  Direction direction_;
  Route* route_;
  bool silenced_ = false; // the route is left to the library
  bool held_ = false;
  int32_t channel_ = 0;
  uint64_t session_ = 0;
};

} // namespace asio

#endif
