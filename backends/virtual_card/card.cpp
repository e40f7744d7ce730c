/*
 * Holds the card's devices and the open device's channels, and carries out the calls that open,
 * set up, inspect and close them. Descriptions, input sources and recordings belong to a device in
 * devices_ and stay while it is closed; inputs_ and outputs_ are made anew by each Init. Free and
 * ReplaceDevices both close through CloseDevice. The calls work under mutex_, and one that must
 * see the clock thread finish changes the state first and waits afterwards, since waiting may let
 * go of the lock.
 */
#include "card.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "harness/boundary.h"
#include "harness/harness.h"
#include "wav_io.h"

namespace vcard {

Card& Card::Instance() {
  // Never destroyed: the module and its threads may outlive static destruction.
  static Card* card = new Card;
  return *card;
}

Card::Card() : defaultBuffer_(kDefaultBuffer), bufferFrames_(kDefaultBuffer) {
  const char* text = std::getenv("VCARD_DEVICES");
  std::string error;
  // A malformed text lists no device: a run on a default device instead
  // would record what the user did not ask for.
  if (text == nullptr) {
    defaults_.assign(1, DefaultDevice());
  } else if (!ParseDeviceList(text, &defaults_, &error)) {
    std::fprintf(stderr, "vcard: VCARD_DEVICES is malformed, so the card lists no device: %s\n",
                 error.c_str());
    defaults_.clear();
  }
  // The helpers take the lock object itself, not just a promise that it is held, because closing
  // may have to release it for a while.
  Lock lock(mutex_);
  ReplaceDevices(lock, defaults_);
}

// Null when no device is open, even though inputs_ and outputs_ still hold the channels of the
// last one. The pointer is good only until those vectors are replaced, so it must not be kept past
// the lock.
Card::Channel* Card::OpenChannel(bool input, uint32_t channel) {
  std::vector<Channel>& channels = Channels(input);
  if (openIndex_ < 0 || channel >= channels.size()) return nullptr;
  return &channels[channel];
}

// A channel without a rate of its own follows the device, also through a later SetRate.
double Card::EffectiveRate(const Channel& channel) const {
  return channel.rate > 0 ? channel.rate : deviceRate_;
}

// Leaves format, rate and counters alone, so they can still be read afterwards. It does not wait
// for a running procedure; callers do that once their changes are made.
void Card::Disable(Channel* channel) {
  channel->enabled = false;
  channel->paused = false;
  channel->proc = nullptr;
  channel->user = nullptr;
}

bool Card::CloseDevice(Lock& lock) {
  // Kept because openIndex_ is cleared below, before the recordings of this device are written.
  const int32_t device = openIndex_;
  if (device >= 0) {
    for (Channel& channel : inputs_) Disable(&channel);
    for (Channel& channel : outputs_) Disable(&channel);
    // The device is marked closed and the generation moved on before the wait below, because that
    // is how the clock thread learns that it has to end. Waiting first would leave it running.
    openIndex_ = -1;
    started_ = false;
    ++runGeneration_;
    ++deviceSerial_;
    changed_.notify_all();
  }
  // Also done when no device is open, so that on any other thread than the clock's no procedure
  // runs once this returns.
  ReapClock(lock);
  // After the clock thread, which adds to the recordings: written earlier, the files could lack
  // the last period.
  if (device >= 0) FlushRecordings(device);
  return device >= 0;
}

void Card::ReplaceDevices(Lock& lock, const std::vector<DeviceDescription>& devices) {
  // Closing may let go of the lock while the clock thread ends; another
  // thread's Init in that gap is closed too.
  do {
    CloseDevice(lock);
  } while (openIndex_ >= 0);
  // Covers devices that are not open as well, since their recordings are about to be dropped with
  // them.
  for (size_t n = 0; n < devices_.size(); ++n) FlushRecordings(static_cast<int32_t>(n));
  devices_.clear();
  for (const DeviceDescription& description : devices) {
    auto device = std::make_unique<Device>();
    device->description = description;
    // Each input starts with its own copy of the device's source, which SetInputSource can then
    // replace for one channel.
    device->inputs.assign(description.inputNames.size(), description.inputSource);
    device->recordings.resize(description.outputNames.size());
    devices_.push_back(std::move(device));
  }
}

// Writes everything recorded so far and leaves the recording active, so a later flush writes the
// file again, longer. One that has no rate yet gets 44100, as a WAV header needs a rate.
void Card::WriteRecording(const Recording& recording) {
  if (!recording.active || recording.path.empty()) return;
  const double rate = recording.rate > 0 ? recording.rate : kDefaultRate;
  WriteMonoWav16(recording.path, recording.bytes.data(), recording.bytes.size(),
                 static_cast<uint32_t>(std::lround(rate)));
}

void Card::FlushRecordings(int32_t device) {
  if (device < 0 || static_cast<size_t>(device) >= devices_.size()) return;
  for (const Recording& recording : devices_[device]->recordings) WriteRecording(recording);
}

bool Card::GetDeviceInfo(uint32_t device, ASIO_DEVICE_INFO* info) {
  Lock lock(mutex_);
  if (info == nullptr || device >= devices_.size()) return false;
  // The pointers lead into the device's own strings. AddDevice does not move them, because
  // devices_ holds the devices by pointer, but they end when the devices are replaced.
  info->name = devices_[device]->description.name.c_str();
  info->driver = devices_[device]->description.driver.c_str();
  return true;
}

bool Card::Init(int32_t device) {
  Lock lock(mutex_);
  // One device per process, as with a real ASIO driver: Free comes first.
  if (openIndex_ >= 0 || device < 0 || static_cast<size_t>(device) >= devices_.size()) return false;
  const DeviceDescription& description = devices_[device]->description;
  if (description.initFails) return false;
  // The channels are made first: a failed allocation leaves the card closed.
  harness::AllocationPoint();
  std::vector<Channel> inputs(description.inputNames.size());
  std::vector<Channel> outputs(description.outputNames.size());
  openIndex_ = device;
  lastIndex_ = device;
  ++deviceSerial_;
  // Formats, rates and counters of the previous opening go with the old vectors, and the device's
  // rate returns to 44100 whatever SetRate had set.
  inputs_ = std::move(inputs);
  outputs_ = std::move(outputs);
  deviceRate_ = kDefaultRate;
  periodsRun_ = 0;
  return true;
}

bool Card::Free() {
  Lock lock(mutex_);
  return CloseDevice(lock);
}

bool Card::ChannelGetInfo(bool input, uint32_t channel, ASIO_CHANNEL_INFO* info) {
  Lock lock(mutex_);
  if (info == nullptr || OpenChannel(input, channel) == nullptr) return false;
  const DeviceDescription& description = devices_[openIndex_]->description;
  // OpenChannel's check covers this index too: Init made one channel for each name.
  const std::string& name = (input ? description.inputNames : description.outputNames)[channel];
  info->group = 0;
  info->format = ASIO_FORMAT_16BIT;
  std::memset(info->name, 0, sizeof info->name);
  // Copies at most one byte less than the field, so the zeros set above always end the name; a
  // longer name is cut.
  std::memcpy(info->name, name.data(), std::min(name.size(), sizeof info->name - 1));
  return true;
}

bool Card::ChannelEnable(bool input, uint32_t channel, ASIO_SAMPLE_PROC* proc, void* user) {
  Lock lock(mutex_);
  Channel* target = OpenChannel(input, channel);
  if (target == nullptr) return false;
  // Read before the change, since it decides whether there can be an old call to wait for.
  const bool wasEnabled = target->enabled;
  if (proc == nullptr) {
    Disable(target);
  } else {
    target->enabled = true;
    target->paused = false;
    target->proc = proc;
    target->user = user;
    // Counts up even when the same procedure is enabled again, so the two enables can be told
    // apart. Rate and format stay as set before; the counters, the pacing and the input signal
    // start over.
    ++target->enableSerial;
    target->calls = 0;
    target->bytesAsked = 0;
    target->bytesReturned = 0;
    target->pacer = FramePacer();
    target->signal = InputSignal();
  }
  // Neither a disabled channel's procedure nor a replaced one may still be
  // running when this returns.
  if (wasEnabled) WaitChannelIdle(lock, input, static_cast<int32_t>(channel));
  return true;
}

bool Card::ChannelSetFormat(bool input, uint32_t channel, uint32_t format) {
  Lock lock(mutex_);
  Channel* target = OpenChannel(input, channel);
  if (target == nullptr || format != ASIO_FORMAT_16BIT) return false;
  target->format = static_cast<int32_t>(format);
  return true;
}

bool Card::ChannelSetRate(bool input, uint32_t channel, double rate) {
  Lock lock(mutex_);
  Channel* target = OpenChannel(input, channel);
  // 0 gives the channel back to the device's rate; otherwise 1000 to 768000 Hz, and infinity and
  // NaN are refused. The channel need not be enabled.
  const bool valid = rate == 0 || (std::isfinite(rate) && rate >= kMinRate && rate <= kMaxRate);
  if (target == nullptr || !valid) return false;
  target->rate = rate;
  return true;
}

// Needs an open device and, unlike ChannelSetRate, does not take 0. Channels with a rate of their
// own keep it.
bool Card::SetRate(double rate) {
  Lock lock(mutex_);
  if (openIndex_ < 0 || !std::isfinite(rate) || rate < kMinRate || rate > kMaxRate) return false;
  deviceRate_ = rate;
  changed_.notify_all(); // the clock's period changes
  return true;
}

bool Card::ChannelPause(bool input, uint32_t channel) {
  // Takes effect from the next period; a call in progress is not waited for,
  // since its procedure may need a lock that the pausing thread holds.
  Lock lock(mutex_);
  Channel* target = OpenChannel(input, channel);
  if (target == nullptr || !target->enabled) return false;
  target->paused = true;
  return true;
}

bool Card::ChannelReset(bool input, int32_t channel, uint32_t flags) {
  Lock lock(mutex_);
  std::vector<Channel>& channels = Channels(input);
  if (openIndex_ < 0) return false;
  size_t first = 0;
  size_t last = channels.size();
  // A single channel becomes a range of one, so both cases share the loop: channel 1 gives first 1
  // and last 2.
  if (channel != -1) { // -1: every channel of the direction
    if (channel < 0 || static_cast<size_t>(channel) >= channels.size()) return false;
    first = static_cast<size_t>(channel);
    last = first + 1;
  }
  for (size_t n = first; n < last; ++n) {
    Channel& target = channels[n];
    if (flags & ASIO_RESET_DISABLE) Disable(&target);
    if (flags & ASIO_RESET_UNPAUSE) target.paused = false;
    if (flags & ASIO_RESET_FORMAT) target.format = 0;
    if (flags & ASIO_RESET_RATE) target.rate = 0;
  }
  // One wait after the loop, not one per channel: all of them are disabled before the lock can be
  // let go. `channel` is passed on as it came, so -1 waits for the whole direction.
  if (flags & ASIO_RESET_DISABLE) WaitChannelIdle(lock, input, channel);
  return true;
}

void Card::Reset() {
  {
    Lock lock(mutex_);
    // Must come before the channels are cleared, because it closes the device and ends the clock
    // thread's use of them.
    ReplaceDevices(lock, defaults_);
    inputs_.clear();
    outputs_.clear();
    lastIndex_ = -1;
    deviceRate_ = 0;
    stepped_ = false;
    // Drops steps that were asked for but not run by making the two counts equal; neither goes
    // back to zero.
    stepsRequested_ = stepsDone_;
    defaultBuffer_ = kDefaultBuffer;
    periodsRun_ = 0;
    changed_.notify_all();
  }
  harness_reset();
}

void Card::ClearDevices() {
  Lock lock(mutex_);
  ReplaceDevices(lock, {});
}

int32_t Card::AddDevice(DeviceDescription device) {
  harness::AllocationPoint();
  auto entry = std::make_unique<Device>();
  // The names are counted before the description is moved away below. All of this is built ahead
  // of the lock, so a failed allocation leaves the card as it was.
  entry->inputs.assign(device.inputNames.size(), device.inputSource);
  entry->recordings.resize(device.outputNames.size());
  entry->description = std::move(device);
  Lock lock(mutex_);
  devices_.push_back(std::move(entry));
  // The new device goes to the end, so the indexes in use, the open one included, keep their
  // meaning.
  return static_cast<int32_t>(devices_.size() - 1);
}

int32_t Card::Configure(const std::string& text) {
  std::vector<DeviceDescription> devices;
  std::string error;
  // Parsed before the lock and into a list of its own: malformed text leaves the present devices
  // alone, and WAV files named in it are read while the clock can run.
  if (!ParseDeviceList(text, &devices, &error)) return -1;
  Lock lock(mutex_);
  ReplaceDevices(lock, devices);
  return static_cast<int32_t>(devices_.size());
}

void Card::SetDefaultBuffer(int32_t frames) {
  Lock lock(mutex_);
  // A size outside 1 to 8192 is ignored and the earlier default stays.
  if (frames > 0 && static_cast<uint32_t>(frames) <= kMaxBuffer)
    defaultBuffer_ = static_cast<uint32_t>(frames);
}

uint64_t Card::PeriodsRun() {
  Lock lock(mutex_);
  return periodsRun_;
}

bool Card::SetInputSource(int32_t device, int32_t channel, int32_t source, const char* path,
                          double frequency) {
  InputSetup setup;
  setup.source = source;
  switch (source) {
  case VCARD_SOURCE_LOOPBACK:
  case VCARD_SOURCE_SILENCE:
  case VCARD_SOURCE_COUNTER:
    break;
  case VCARD_SOURCE_SINE:
    if (!std::isfinite(frequency) || frequency <= 0) return false;
    setup.frequency = frequency;
    break;
  case VCARD_SOURCE_WAV: {
    // Read before taking the lock: the clock thread must not wait for a file.
    auto samples = std::make_shared<std::vector<int16_t>>();
    uint32_t rate = 0;
    if (path == nullptr || ReadMonoWav16(path, samples.get(), &rate) != WavRead::kOk) return false;
    setup.wav = std::move(samples);
    break;
  }
  default:
    return false;
  }
  Lock lock(mutex_);
  if (device < 0 || static_cast<size_t>(device) >= devices_.size()) return false;
  std::vector<InputSetup>& inputs = devices_[device]->inputs;
  if (channel < 0 || static_cast<size_t>(channel) >= inputs.size()) return false;
  inputs[channel] = std::move(setup);
  // A new source starts from its beginning.
  if (device == openIndex_) inputs_[channel].signal = InputSignal();
  return true;
}

bool Card::RecordOutput(int32_t device, int32_t channel, const char* path) {
  Lock lock(mutex_);
  if (device < 0 || static_cast<size_t>(device) >= devices_.size()) return false;
  std::vector<Recording>& recordings = devices_[device]->recordings;
  if (channel < 0 || static_cast<size_t>(channel) >= recordings.size()) return false;
  Recording& recording = recordings[channel];
  // An earlier recording of this output reaches its file before it is dropped; the new one starts
  // empty.
  WriteRecording(recording);
  recording = Recording();
  recording.active = true;
  recording.path = path != nullptr ? path : "";
  return true;
}

size_t Card::RecordedOutput(int32_t device, int32_t channel, void* buffer, size_t size) {
  Lock lock(mutex_);
  if (device < 0 || static_cast<size_t>(device) >= devices_.size()) return 0;
  const std::vector<Recording>& recordings = devices_[device]->recordings;
  if (channel < 0 || static_cast<size_t>(channel) >= recordings.size()) return 0;
  const std::vector<uint8_t>& bytes = recordings[channel].bytes;
  const size_t n = std::min(size, bytes.size());
  if (buffer != nullptr && n > 0) std::memcpy(buffer, bytes.data(), n);
  // The full length, whatever was copied: with 1000 bytes recorded and room for 400, it copies 400
  // and returns 1000. A null buffer just asks for the length.
  return bytes.size();
}

bool Card::ChannelState(bool input, int32_t channel, VCARD_CHANNEL_STATE* state) {
  Lock lock(mutex_);
  // Does not ask for an open device, so the counters of a run can be read after Free, until the
  // next Init or Reset.
  const std::vector<Channel>& channels = Channels(input);
  if (state == nullptr || channel < 0 || static_cast<size_t>(channel) >= channels.size())
    return false;
  const Channel& source = channels[channel];
  state->enabled = source.enabled ? 1 : 0;
  state->paused = source.paused ? 1 : 0;
  state->format = source.format;
  state->rate = source.rate;
  state->calls = source.calls;
  state->bytesAsked = source.bytesAsked;
  state->bytesReturned = source.bytesReturned;
  return true;
}

double Card::DeviceRate() {
  Lock lock(mutex_);
  // deviceRate_ keeps its last value after Free, hence the test.
  return openIndex_ >= 0 ? deviceRate_ : 0;
}

int32_t Card::OpenDevice() {
  Lock lock(mutex_);
  return openIndex_;
}

bool Card::Running() {
  Lock lock(mutex_);
  return started_;
}

} // namespace vcard
