/*
 * Edits and reads the per-channel port lists held in two environment variables. The variables are
 * the only state: each call parses the list afresh, and the setters write the whole list back, so
 * later calls see earlier changes. Commas separate channels, and a plus sign separates the several
 * ports of one channel.
 */
#include "session/card_ports.h"

#include "system/file_system.h"
#include "terminal/exit_codes.h"
#include "terminal/report.h"

namespace iomhost {

namespace {

constexpr const char* kInputs = "JCARD_INPUTS";
constexpr const char* kOutputs = "JCARD_OUTPUTS";

// Strips spaces and tabs only; text of nothing else becomes empty.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Keeps empty parts because a part's position is its channel number: "a,,b" gives "a", "" and "b".
// Empty text still gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(Trimmed(text.substr(start, at == std::string::npos ? at : at - start)));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// The card's list for one direction: an entry per channel from 0.
std::vector<std::string> Entries(const char* variable) {
  const std::string text = EnvironmentVariable(variable);
  // Split would turn a blank setting into one empty entry, so a blank one is answered with no
  // entries instead.
  if (Trimmed(text).empty()) return {};
  return Split(text, ',');
}

// Grows the list as needed and leaves the gaps empty: setting channel 3 in a list of one entry
// makes four, with 1 and 2 empty.
void SetEntry(std::vector<std::string>* entries, long channel, const std::string& value) {
  if (entries->size() <= static_cast<size_t>(channel))
    entries->resize(static_cast<size_t>(channel) + 1);
  (*entries)[static_cast<size_t>(channel)] = value;
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : separator) + parts[i];
  return text;
}

} // namespace

std::vector<std::string> SplitPorts(const std::string& text) { return Split(text, ','); }

void ConnectInputs(const std::vector<long>& channels, const std::vector<std::string>& ports) {
  if (ports.empty()) return;
  std::vector<std::string> entries = Entries(kInputs);
  // Stops at the shorter list, so surplus channels keep their entries and surplus ports are
  // ignored. An empty port name clears its channel's entry.
  for (size_t i = 0; i < channels.size() && i < ports.size(); ++i)
    SetEntry(&entries, channels[i], ports[i]);
  SetEnvironmentValue(kInputs, Joined(entries, ","));
}

void ConnectOutput(long channel, const std::vector<std::string>& ports) {
  if (ports.empty()) return;
  std::vector<std::string> entries = Entries(kOutputs);
  // Replaces whatever the channel had. With no earlier setting, channel 1 to a:in and b:in is
  // stored as ",a:in+b:in".
  SetEntry(&entries, channel, Joined(ports, "+"));
  SetEnvironmentValue(kOutputs, Joined(entries, ","));
}

std::string NamedPorts() {
  std::string named;
  for (const char* variable : {kInputs, kOutputs}) {
    const std::vector<std::string> entries = Entries(variable);
    for (const std::string& entry : entries) {
      if (entry.empty()) continue;
      named += (named.empty() ? "" : " ") + std::string(variable) + "=" + Joined(entries, ",");
      // One named port is enough to show the whole list, so the variable is added once and the
      // search ends.
      break;
    }
  }
  return named;
}

std::string Connection(bool input, long channel) {
  const std::vector<std::string> entries = Entries(input ? kInputs : kOutputs);
  const std::string entry =
      static_cast<size_t>(channel) < entries.size() ? entries[static_cast<size_t>(channel)] : "";
  // A port named for the channel takes precedence over the general wiring setting below.
  if (!entry.empty()) {
    std::vector<std::string> peers;
    for (const std::string& peer : Split(entry, '+'))
      if (!peer.empty()) peers.push_back(peer);
    return (input ? "from " : "to ") + Joined(peers, " and ");
  }
  const std::string wiring = EnvironmentVariable("JCARD_WIRING");
  if (wiring == "none") return "not connected";
  if (wiring == "loopback") return (input ? "from output " : "to input ") + std::to_string(channel);
  return "";
}

} // namespace iomhost
