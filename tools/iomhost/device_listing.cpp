/*
 * Builds the listing of the module and its devices as one string, as text or as JSON, and leaves
 * the printing to the caller. Both forms read the descriptor and the device lists from an open
 * session and decode the descriptor's fixed-size fields through the same helpers. The list
 * functions append to the caller's string, so the order of the calls is the order of the output.
 */
#include "device_listing.h"

#include <cstdio>
#include <cstring>

#include "device_record.h"
#include "report.h"

namespace iomhost {

namespace {

// Takes the field at its full size and looks for no terminating zero.
std::string ModuleGuid(const IOM_DRIVER& driver) {
  return std::string(driver.moduleGuid, sizeof driver.moduleGuid);
}

// The name ends at its first zero byte or, when it fills the field, at the field's end. The search
// is bounded by the field's size, so a name without a terminator is not read past it.
std::string ModuleName(const IOM_DRIVER& driver) {
  const void* end = std::memchr(driver.moduleName, '\0', sizeof driver.moduleName);
  size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - driver.moduleName)
                                 : sizeof driver.moduleName;
  return std::string(driver.moduleName, length);
}

// Versions 2 and 1 in the first two elements give "2.1".
std::string ModuleVersion(const IOM_DRIVER& driver) {
  return std::to_string(driver.moduleVersion[0]) + "." + std::to_string(driver.moduleVersion[1]);
}

void ListText(std::string* out, const char* title, const std::vector<IOM_DEVICE>& devices) {
  *out += std::string(title) + " (" + std::to_string(devices.size()) + "):\n";
  if (devices.empty()) *out += "  none\n";
  for (size_t position = 0; position < devices.size(); ++position) {
    const IOM_DEVICE& device = devices[position];
    *out += "  [" + std::to_string(position) + "] " + Quoted(DeviceName(device)) + "\n";
    *out += "      identifier: " + IdentifierHex(device) + "\n";
    *out += "      kind: " + std::to_string(device.kind) + " (" + KindName(device) + ")\n";
    // Text leaves the line out when there is no extension; the JSON form writes an empty string,
    // so that its keys are the same for each device.
    if (!FileExtension(device).empty()) *out += "      file extension: " + FileExtension(device) + "\n";
    *out += "      format: " + FormatText(device) + "\n";
    *out += "      channels: " + std::to_string(device.channelCount) + "\n";
    for (int channel = 0; channel < ChannelCount(device); ++channel)
      *out += "        " + std::to_string(channel) + "  " + ChannelName(device, channel) + "\n";
  }
}

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, 0xE9 would be negative, count as less than 0x20 and print as ffffffe9;
    // the cast keeps it at 233.
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      // An escape takes six characters and the terminating zero, so it fits.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Each element but the first is preceded by a comma, which leaves none after the last; an empty
// list comes out as []. The indentation assumes that the list sits one level deep, as in
// DeviceListingJson.
void ListJson(std::string* out, const std::vector<IOM_DEVICE>& devices) {
  *out += "[";
  for (size_t position = 0; position < devices.size(); ++position) {
    const IOM_DEVICE& device = devices[position];
    *out += position == 0 ? "\n" : ",\n";
    *out += "    {\"position\": " + std::to_string(position) + ", \"name\": " + Json(DeviceName(device)) +
            ", \"identifier\": " + Json(IdentifierHex(device)) +
            ", \"kind\": " + std::to_string(device.kind) + ", \"kindName\": " + Json(KindName(device)) +
            ", \"fileExtension\": " + Json(FileExtension(device)) +
            ", \"format\": " + Json(FormatText(device)) +
            ", \"channelCount\": " + std::to_string(device.channelCount) + ", \"channels\": [";
    for (int channel = 0; channel < ChannelCount(device); ++channel)
      *out += (channel == 0 ? "" : ", ") + Json(ChannelName(device, channel));
    *out += "]}";
  }
  *out += devices.empty() ? "]" : "\n  ]";
}

} // namespace

std::string DeviceListingText(const Session& session) {
  const IOM_DRIVER& driver = session.Descriptor();
  std::string out = "module: " + ModuleName(driver) + ", interface " + ModuleVersion(driver) + ", " +
                    ModuleGuid(driver) + "\n  loaded from " + session.ModulePath() + "\n";
  ListText(&out, "input devices", session.Inputs());
  ListText(&out, "output devices", session.Outputs());
  out += "A run opens the first device of its direction: record uses ";
  // front() is undefined on an empty vector, so emptiness is tested first, here and for the
  // outputs.
  out += session.Inputs().empty() ? "no input device"
                                  : "input [0] " + Quoted(DeviceName(session.Inputs().front()));
  out += ", play and loopback use ";
  out += session.Outputs().empty() ? "no output device"
                                   : "output [0] " + Quoted(DeviceName(session.Outputs().front()));
  out += ".\n";
  return out;
}

std::string DeviceListingJson(const Session& session) {
  const IOM_DRIVER& driver = session.Descriptor();
  std::string out = "{\n  \"module\": {\"path\": " + Json(session.ModulePath()) +
                    ", \"name\": " + Json(ModuleName(driver)) + ", \"guid\": " + Json(ModuleGuid(driver)) +
                    ", \"version\": " + Json(ModuleVersion(driver)) + "},\n  \"inputs\": ";
  ListJson(&out, session.Inputs());
  out += ",\n  \"outputs\": ";
  ListJson(&out, session.Outputs());
  out += "\n}\n";
  return out;
}

} // namespace iomhost
