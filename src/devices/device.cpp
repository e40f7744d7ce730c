#include "devices/device.h"

#include <cstdio>
#include <cstring>

#include "audio/stream_format.h"
#include "devices/sha1.h"
#include "module/identity.h"

namespace {

constexpr int16_t kSampleBits = 16;
constexpr int16_t kFormatWordB = 2;
constexpr int32_t kInputHeaderWord = 32;
constexpr char kInputFormatText[] = "44100hz pcm";
constexpr char kOutputFormatText[] = "44100hz wav pcm";
constexpr char kOutputExtension[] = "wav";

size_t BoundedLength(const char* text, size_t limit) {
  size_t length = 0;
  while (length < limit && text[length] != '\0') {
    ++length;
  }
  return length;
}

// A library that reports a device without a name pointer gets the empty name.
const char* NameOf(const asio::DeviceInfo* info) {
  return info != nullptr && info->name != nullptr ? info->name : "";
}

} // namespace

CAsioDevice::CAsioDevice() {
  Reset();
  isOutput = 0;
}

CAsioDevice::~CAsioDevice() = default;

// Host thread of the rescan.
void CAsioDevice::Reset() {
  asioIndex = 0;
  std::memset(&record, 0, sizeof record);
}

// Host thread of the rescan.
void CAsioDevice::SetIdentity(int32_t index, const asio::DeviceInfo* info) {
  std::memset(&record, 0, sizeof record);
  asioIndex = index;
  ComputeIdentifier(info);
  // Cut to 63 characters; the field's last byte stays zero.
  const char* name = NameOf(info);
  std::memcpy(record.deviceName, name, BoundedLength(name, sizeof record.deviceName - 1));
}

// Host thread of the rescan. The whole name is hashed, also the part that
// deviceName cannot hold.
void CAsioDevice::ComputeIdentifier(const asio::DeviceInfo* info) {
  CSha1Context sha;
  sha.Update(module::kModuleGuid, static_cast<uint32_t>(std::strlen(module::kModuleGuid)));
  char indexText[16];
  const int indexLength =
      std::snprintf(indexText, sizeof indexText, "%u", static_cast<unsigned>(asioIndex));
  sha.Update(indexText, static_cast<uint32_t>(indexLength));
  const char* name = NameOf(info);
  sha.Update(name, static_cast<uint32_t>(std::strlen(name)));
  sha.Final();
  std::memset(record.identifier, 0, sizeof record.identifier);
  std::memcpy(record.identifier, sha.digest, sizeof record.identifier);
}

// Any thread; reads only the two records' identifiers.
int CAsioDevice::SameIdentifier(const CAsioDevice& other) const {
  const bool same =
      std::memcmp(record.identifier, other.record.identifier, sizeof record.identifier) == 0;
  return same ? 1 : 0;
}

// Host thread of the rescan, after SetIdentity. Opens the device for the
// channel loop and frees it again: no other device may be open meanwhile.
int CAsioDevice::Describe() {
  const bool output = isOutput != 0;
  const asio::Direction direction = output ? asio::Direction::kOutput : asio::Direction::kInput;
  record.formatCount = 0;
  record.headerWordA = output ? 0 : kInputHeaderWord;
  record.headerWordB = 0;
  record.kind = output ? IOM_DEVICE_KIND_OUTPUT : IOM_DEVICE_KIND_INPUT;
  record.channelCount = 0;
  record.formatWordA = kSampleBits;
  record.formatWordB = kFormatWordB;
  record.formatRateA = audio::kSampleRate;
  record.formatRateB = audio::kSampleRate;

  asio::Init(asioIndex);
  // The record holds 64 names: a larger device is described by its first 64
  // channels, and channel 64 is never asked for.
  for (int32_t channel = 0; channel < IOM_MAX_CHANNEL_NAMES; ++channel) {
    asio::ChannelInfo info{};
    if (!asio::ChannelGetInfo(direction, channel, &info)) {
      break;
    }
    char* slot = record.channelNames[channel];
    const size_t length = BoundedLength(info.name, sizeof info.name);
    std::memcpy(slot, info.name, length);
    slot[length] = '\0';
    ++record.channelCount;
  }
  asio::Free();

  if (output) {
    std::memcpy(record.formatText, kOutputFormatText, sizeof kOutputFormatText);
    std::memcpy(record.fileExtension, kOutputExtension, sizeof kOutputExtension);
  } else {
    std::memcpy(record.formatText, kInputFormatText, sizeof kInputFormatText);
  }
  ++record.formatCount;
  return 1;
}
