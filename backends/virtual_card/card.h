// The one virtual sound card of the process: its devices, the open device's
// channels and the clock thread that calls their sample procedures.
//
// Locking: one mutex guards all state. No sample procedure is ever called
// with it held; while a procedure runs, the clock thread marks which channel
// it serves, so that disabling a channel, Stop and Free can wait for that call
// to end without blocking the procedure. Calls made from inside a procedure
// (on the clock thread) never wait for the clock thread.
//
// Threads: every public method may be called from any thread, also from
// inside a sample procedure, unless it says otherwise.
#ifndef BACKENDS_VIRTUAL_CARD_CARD_H
#define BACKENDS_VIRTUAL_CARD_CARD_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "asio_contract.h"
#include "device_description.h"
#include "frame_pacer.h"
#include "input_signal.h"
#include "virtual_card.h"

namespace vcard {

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
  bool Start(uint32_t bufferFrames);
  bool Stop();

  // The control interface (virtual_card.h).
  void Reset();
  void ClearDevices();
  int32_t AddDevice(DeviceDescription device);
  int32_t Configure(const std::string& text);
  void SetStepped(bool stepped);
  int32_t Step(int32_t periods); // not from inside a sample procedure: returns 0 there
  void SetDefaultBuffer(int32_t frames);
  uint64_t PeriodsRun();
  bool SetInputSource(int32_t device, int32_t channel, int32_t source, const char* path,
                      double frequency);
  bool RecordOutput(int32_t device, int32_t channel, const char* path);
  size_t RecordedOutput(int32_t device, int32_t channel, void* buffer, size_t size);
  bool ChannelState(bool input, int32_t channel, VCARD_CHANNEL_STATE* state);
  double DeviceRate();
  int32_t OpenDevice();
  bool Running();

private:
  using Lock = std::unique_lock<std::mutex>;

  static constexpr double kDefaultRate = 44100;
  static constexpr double kMinRate = 1000;
  static constexpr double kMaxRate = 768000;
  static constexpr uint32_t kDefaultBuffer = 256;
  static constexpr uint32_t kMaxBuffer = 8192;

  struct Channel {
    bool enabled = false;
    bool paused = false;
    ASIO_SAMPLE_PROC* proc = nullptr;
    void* user = nullptr;
    uint64_t enableSerial = 0; // tells one enable from the next
    int32_t format = 0;
    double rate = 0; // 0: the device's rate
    uint64_t calls = 0;
    uint64_t bytesAsked = 0;
    uint64_t bytesReturned = 0;
    FramePacer pacer;
    InputSignal signal;
  };

  struct Recording {
    bool active = false;
    std::string path; // empty: memory only
    std::vector<uint8_t> bytes;
    double rate = 0;
  };

  struct Device {
    DeviceDescription description;
    std::vector<InputSetup> inputs;
    std::vector<Recording> recordings; // one per output channel
  };

  // The clock thread's own buffers: procedures write into them without the
  // lock, and the outputs of a period stay for the inputs' loopback.
  struct ClockBuffers {
    std::vector<std::vector<uint8_t>> outputs;
    std::vector<size_t> outputLengths; // 0: the output was not called this period
    std::vector<uint8_t> input;
  };

  Card();

  // The helpers below run with the lock held, on any thread unless they say
  // otherwise.
  std::vector<Channel>& Channels(bool input) { return input ? inputs_ : outputs_; }
  Channel* OpenChannel(bool input, uint32_t channel);
  double EffectiveRate(const Channel& channel) const;
  void Disable(Channel* channel);
  bool OnClockThread() const;
  // Returns once no procedure of that channel (-1: of any channel of that
  // direction) is running; at once on the clock thread.
  void WaitChannelIdle(Lock& lock, bool input, int32_t channel);
  // Returns once the clock thread calls no procedure and never will again.
  void ReapClock(Lock& lock);
  bool CloseDevice(Lock& lock);
  void ReplaceDevices(Lock& lock, const std::vector<DeviceDescription>& devices);
  // Recordings with a path are written whole: at Stop, Free, when replaced
  // and when the devices go.
  static void WriteRecording(const Recording& recording);
  void FlushRecordings(int32_t device);

  // The clock thread. It allocates (buffers, recordings) only between
  // procedure calls, and ends when `runGeneration_` moves on.
  void ClockLoop(uint64_t generation);
  // False when a Stop or Free cut the period short.
  bool RunPeriod(Lock& lock, uint64_t generation, ClockBuffers* buffers);
  void CallChannel(Lock& lock, bool input, size_t index, ClockBuffers* buffers);

  std::mutex mutex_;
  std::condition_variable changed_;

  std::vector<DeviceDescription> defaults_; // what vcard_reset restores
  std::vector<std::unique_ptr<Device>> devices_;

  int32_t openIndex_ = -1;
  int32_t lastIndex_ = -1;    // the device inputs_ and outputs_ describe
  uint64_t deviceSerial_ = 0; // changes on every Init and Free
  std::vector<Channel> inputs_;
  std::vector<Channel> outputs_;
  double deviceRate_ = 0;

  bool started_ = false;
  bool clockActive_ = false; // the clock thread may still call procedures
  std::thread clock_;
  std::thread::id clockId_;
  uint64_t runGeneration_ = 0; // changes on every Start, Stop and Free
  uint32_t defaultBuffer_ = 0;
  uint32_t bufferFrames_ = 0;
  bool stepped_ = false;
  uint64_t stepsRequested_ = 0;
  uint64_t stepsDone_ = 0;
  uint64_t periodsRun_ = 0;

  bool procRunning_ = false;
  bool runningInput_ = false;
  size_t runningChannel_ = 0;
};

} // namespace vcard

#endif
