/*
 * Builds the whole device listing as one string, in either of two forms, from what the session
 * already holds. Both forms walk the same input and output lists and read each record through the
 * helpers of device_record.h, which limit the fields they read. The text form adds explanations
 * for a reader, while the JSON form passes its texts through one escaping function and carries the
 * raw name bytes as well.
 */
#include "session/device_listing.h"

#include <cstdio>
#include <cstring>

#include "session/device_record.h"
#include "session/module_identity.h"
#include "system/utf8_text.h"
#include "terminal/report.h"

namespace iomhost {

namespace {

// The kind names are the interface's own; what they mean to a user.
std::string KindMeaning(const IOM_DEVICE& device) {
  // Kinds other than these two get no explanation, and the listing then shows just the number and
  // the name.
  if (device.kind == IOM_DEVICE_KIND_INPUT) return ": a device that records";
  if (device.kind == IOM_DEVICE_KIND_OUTPUT) return ": a device that plays sound files";
  return "";
}

// The position in brackets is the index in the session's list, counted from 0 for each direction
// separately.
void ListText(std::string* out, const char* title, const std::vector<IOM_DEVICE>& devices) {
  *out += std::string(title) + " (" + std::to_string(devices.size()) + "):\n";
  if (devices.empty()) *out += "  none\n";
  for (size_t position = 0; position < devices.size(); ++position) {
    const IOM_DEVICE& device = devices[position];
    *out += "  [" + std::to_string(position) + "] " + Quoted(DeviceName(device)) + "\n";
    *out += "      identifier: " + IdentifierHex(device) + "\n";
    *out += "      kind: " + std::to_string(device.kind) + " (" + KindName(device) +
            KindMeaning(device) + ")\n";
    if (!FileExtension(device).empty())
      *out += "      file extension: " + FileExtension(device) +
              " (the format the record names; play takes any file iomhost can decode)\n";
    *out += "      format: " + FormatText(device) + "\n";
    *out += "      channels: " + std::to_string(device.channelCount) + "\n";
    // The line above prints the count as the record states it, but the loop uses the limited one:
    // a record claiming 70 channels shows 70 and lists 64 names.
    for (int channel = 0; channel < ChannelCount(device); ++channel)
      *out += "        " + std::to_string(channel) + "  " + ChannelName(device, channel) + "\n";
  }
}

void AppendEscape(std::string* out, uint32_t unit) {
  char escape[16];
  std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
  *out += escape;
}

// `text` is UTF-8; anything else would be written as U+FFFD.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    uint32_t codePoint = 0xFFFD;
    size_t length = Utf8Sequence(text, at, &codePoint);
    // A length of 0 marks bytes that form no sequence; stepping over one byte keeps the loop
    // moving towards the end.
    at += length == 0 ? 1 : length;
    if (codePoint == '"' || codePoint == '\\') {
      out += '\\';
      out += static_cast<char>(codePoint);
    } else if (codePoint >= 0x20 && codePoint < 0x7F) {
      out += static_cast<char>(codePoint);
    } else if (codePoint < 0x10000) {
      AppendEscape(&out, codePoint);
    } else {
      // Beyond 0xFFFF, JSON needs a surrogate pair. For U+1F600 the remainder is 0xF600: its upper
      // bits give 0xD83D and its lower ten bits 0xDE00.
      AppendEscape(&out, 0xD800 + ((codePoint - 0x10000) >> 10));
      AppendEscape(&out, 0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    }
  }
  return out + "\"";
}

// Writes only the array, so the caller supplies the key before it and the comma after it. An empty
// list comes out as [] on one line.
void ListJson(std::string* out, const std::vector<IOM_DEVICE>& devices) {
  *out += "[";
  for (size_t position = 0; position < devices.size(); ++position) {
    const IOM_DEVICE& device = devices[position];
    *out += position == 0 ? "\n" : ",\n";
    *out += "    {\"position\": " + std::to_string(position) +
            ", \"name\": " + Json(DeviceName(device)) +
            ", \"nameBytes\": " + Json(DeviceNameHex(device)) +
            ", \"identifier\": " + Json(IdentifierHex(device)) +
            ", \"kind\": " + std::to_string(device.kind) +
            ", \"kindName\": " + Json(KindName(device)) +
            ", \"fileExtension\": " + Json(FileExtension(device)) +
            ", \"format\": " + Json(FormatText(device)) +
            ", \"channelCount\": " + std::to_string(device.channelCount) + ", \"channels\": [";
    // As in the text form, channelCount is the record's own number, so the array can be shorter
    // than it says.
    for (int channel = 0; channel < ChannelCount(device); ++channel)
      *out += (channel == 0 ? "" : ", ") + Json(ChannelName(device, channel));
    *out += "]}";
  }
  *out += devices.empty() ? "]" : "\n  ]";
}

} // namespace

std::string DeviceListingText(const Session& session) {
  const IOM_DRIVER& driver = session.Descriptor();
  std::string out = "module: " + ModuleName(driver) + ", interface " + ModuleVersion(driver) +
                    ", " + ModuleGuid(driver) + "\n  loaded from " + session.Module().path + " (" +
                    session.Module().origin + ")\n  on the ASIO library of " + session.CardText() +
                    "\n";
  ListText(&out, "input devices", session.Inputs());
  ListText(&out, "output devices", session.Outputs());
  // Names the device at position 0 of each list, and checks for an empty list first because
  // front() needs an element.
  out += "A run opens the first device of its direction: record uses ";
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
  std::string out = "{\n  \"module\": {\"path\": " + Json(session.Module().path) +
                    ", \"name\": " + Json(ModuleName(driver)) +
                    ", \"guid\": " + Json(ModuleGuid(driver)) +
                    ", \"version\": " + Json(ModuleVersion(driver)) +
                    ", \"asioLibrary\": " + Json(session.AsioLibraryPath()) +
                    ", \"card\": " + Json(session.CardGiven()) + "},\n  \"inputs\": ";
  ListJson(&out, session.Inputs());
  out += ",\n  \"outputs\": ";
  ListJson(&out, session.Outputs());
  out += "\n}\n";
  return out;
}

} // namespace iomhost
