/*
 * Reads the fixed-size fields of a device record without running past their ends. Texts are cut at
 * their first zero byte, or at the field's size when there is none, and then converted to UTF-8;
 * the hexadecimal forms work on the bytes before conversion.
 */
#include "session/device_record.h"

#include <cstdio>
#include <cstring>

#include "system/text_encoding.h"

namespace iomhost {

namespace {

// The array reference lets the compiler supply the field's size as N, so no caller can pass a
// wrong one.
template <size_t N> std::string FieldBytes(const char (&field)[N]) {
  const void* end = std::memchr(field, '\0', N);
  size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - field) : N;
  return std::string(field, length);
}

template <size_t N> std::string FieldText(const char (&field)[N]) {
  return DeviceTextToUtf8(FieldBytes(field));
}

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string hex;
  for (size_t i = 0; i < count; ++i) {
    // Two digits and the terminating zero.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    hex += digits;
  }
  return hex;
}

} // namespace

std::string DeviceName(const IOM_DEVICE& device) { return FieldText(device.deviceName); }

std::string DeviceNameHex(const IOM_DEVICE& device) {
  const std::string bytes = FieldBytes(device.deviceName);
  return Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

int ChannelCount(const IOM_DEVICE& device) {
  // A negative count from the record is treated as no channels, so loops over the names simply do
  // not run.
  if (device.channelCount < 0) return 0;
  return device.channelCount > IOM_MAX_CHANNEL_NAMES ? IOM_MAX_CHANNEL_NAMES : device.channelCount;
}

std::string ChannelName(const IOM_DEVICE& device, int channel) {
  // The check is against the size of the name array, not the record's channelCount, so a name
  // beyond that count can still be read.
  if (channel < 0 || channel >= IOM_MAX_CHANNEL_NAMES) return "";
  return FieldText(device.channelNames[channel]);
}

std::string FormatText(const IOM_DEVICE& device) { return FieldText(device.formatText); }

std::string FileExtension(const IOM_DEVICE& device) { return FieldText(device.fileExtension); }

std::string IdentifierHex(const IOM_DEVICE& device) {
  return Hex(device.identifier, sizeof device.identifier);
}

std::string KindName(const IOM_DEVICE& device) {
  // The range check has to come before the lookup, since the record's kind is used as an index.
  if (device.kind < 0 || device.kind > 4) return "?";
  return IOM_KIND_NAMES[device.kind];
}

bool SameIdentifier(const IOM_DEVICE& a, const IOM_DEVICE& b) {
  return std::memcmp(a.identifier, b.identifier, sizeof a.identifier) == 0;
}

} // namespace iomhost
