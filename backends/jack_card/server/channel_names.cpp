/*
 * Builds channel names that fit a byte limit, first shortening each port name, then numbering
 * those that came out equal.
 */
#include "server/channel_names.h"

#include <algorithm>

namespace jcard {
namespace {

// Cut to `room` bytes without splitting a UTF-8 sequence.
std::string Cut(const std::string& text, size_t room) {
  if (text.size() <= room) return text;
  // If the first byte cut off continues a character, the cut moves back to that character's start.
  size_t end = room;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

} // namespace

std::vector<std::string> ChannelNames(const std::vector<std::string>& ports, size_t room) {
  std::vector<std::string> names;
  names.reserve(ports.size());
  for (const std::string& port : ports) {
    const size_t colon = port.find(':');
    const bool fits = port.size() <= room;
    names.push_back(Cut(fits || colon == std::string::npos ? port : port.substr(colon + 1), room));
  }
  for (size_t n = 0; n < names.size(); ++n) {
    const bool repeated = std::count(names.begin(), names.end(), names[n]) > 1;
    if (!repeated) continue;
    // Copied, because the first round (m = n) rewrites names[n] while later ones still compare
    // with it.
    const std::string original = names[n];
    for (size_t m = n; m < names.size(); ++m) {
      if (names[m] != original) continue;
      const std::string own = "#" + std::to_string(m + 1);
      // The ending's room is taken from the name: "#12" in 31 bytes leaves 28.
      names[m] = Cut(names[m], room > own.size() ? room - own.size() : 0) + own;
    }
  }
  return names;
}

} // namespace jcard
