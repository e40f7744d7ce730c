/*
 * Turns the environment into one Settings value and does not refuse: a text it cannot use is
 * described as a problem and the default, or the wiring, takes its place. ReadSettings sets the
 * order: libjack's limits first, then the single settings, then the port lists, which are split
 * before their names are held to the limit. The parsing functions get their texts and limits as
 * arguments and keep nothing between calls. What calls share is the text last reported, guarded by
 * its own mutex.
 */
#include "settings.h"

#include <jack/jack.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace jcard {
namespace {

// Keeps the list free of empty names and duplicates; the first mention of a name fixes its place.
void AddServer(std::vector<std::string>* servers, const std::string& name) {
  if (name.empty() || std::find(servers->begin(), servers->end(), name) != servers->end()) return;
  servers->push_back(name);
}

// "is 300 bytes, longer than the 255 bytes JACK takes for a server name"
std::string TooLong(size_t length, size_t limit, const char* what) {
  return "is " + std::to_string(length) + " bytes, longer than the " + std::to_string(limit) +
         " bytes JACK takes for " + what;
}

} // namespace

NameLimits JackNameLimits() {
  // Both sizes count the terminating zero and one byte more: jackd2 says 65
  // for a client name and takes 63 bytes (PipeWire's JACK: 257 and 255).
  NameLimits limits;
  // Raising the size to 2 before subtracting keeps a smaller answer from going negative and
  // turning into a huge size_t; the limit is then 0.
  limits.client = static_cast<size_t>(std::max(jack_client_name_size(), 2) - 2);
  limits.port = static_cast<size_t>(std::max(jack_port_name_size(), 2) - 2);
  return limits;
}

Settings ParseSettings(const char* defaultServer, const char* servers, const char* client,
                       const char* wiring, const char* quality, std::string* problems,
                       const NameLimits& limits) {
  Settings settings;
  std::string first = defaultServer != nullptr ? defaultServer : "";
  if (first.size() > limits.server) {
    *problems += "JACK_DEFAULT_SERVER " + TooLong(first.size(), limits.server, "a server name") +
                 "; the default server is \"default\"\n";
    first.clear();
  }
  // Added before the further servers so that it stays first. With the default "a" and the list
  // "b,a,b" the result is "a", "b".
  AddServer(&settings.servers, first.empty() ? "default" : first);
  if (servers != nullptr) {
    const std::string list = servers;
    size_t start = 0;
    // Counts the places in the list, empty ones included, so the number in a complaint is the one
    // the user finds by counting commas.
    for (size_t entry = 1;; ++entry) {
      const size_t comma = list.find(',', start);
      // For the last name `comma` is npos; the difference is then larger than what is left, and
      // substr stops at the end of the text. Spaces are kept as part of the name.
      const std::string name = list.substr(start, comma - start);
      if (name.size() > limits.server) {
        *problems += "JCARD_SERVERS: name " + std::to_string(entry) + " " +
                     TooLong(name.size(), limits.server, "a server name") + "; it is left out\n";
      } else {
        AddServer(&settings.servers, name);
      }
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (client != nullptr) {
    // An unset client keeps the default silently, while one that is set but empty is reported.
    const size_t length = std::strlen(client);
    if (length == 0) {
      *problems += "JCARD_CLIENT is empty; the client is named \"qo_asio\"\n";
    } else if (length > limits.client) {
      *problems += "JCARD_CLIENT " + TooLong(length, limits.client, "a client name") +
                   "; the client is named \"qo_asio\"\n";
    } else {
      settings.client = client;
    }
  }
  if (wiring != nullptr) {
    const std::string text = wiring;
    if (text == "physical") {
      settings.wiring = Wiring::kPhysical;
    } else if (text == "none") {
      settings.wiring = Wiring::kNone;
    } else if (text == "loopback") {
      settings.wiring = Wiring::kLoopback;
    } else {
      *problems +=
          "JCARD_WIRING \"" + text +
          "\" is not physical, none or loopback; the ports are wired to the physical ones\n";
    }
  }
  if (quality != nullptr) {
    const std::string text = quality;
    // At most two characters, all digits, so std::stoi can neither throw nor overflow: "07" is 7,
    // "10" passes, "11" and "-1" are refused.
    const bool digits =
        !text.empty() && text.size() <= 2 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits && std::stoi(text) <= 10) {
      settings.quality = std::stoi(text);
    } else {
      *problems += "JCARD_QUALITY \"" + text + "\" is not 0 to 10; the resampler runs at " +
                   std::to_string(kDefaultQuality) + "\n";
    }
  }
  return settings;
}

std::vector<std::string> ParsePortList(const char* text) {
  std::vector<std::string> ports;
  if (text == nullptr) return ports;
  const std::string list = text;
  // Without this test a blank text would give one empty place instead of an empty list.
  if (list.find_first_not_of(" \t") == std::string::npos) return ports;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
    const size_t first = name.find_first_not_of(" \t");
    const size_t last = name.find_last_not_of(" \t");
    // The place in the list is the channel, so an empty name must stay: "a:x,,b:y" leaves channel
    // 2 to the wiring and keeps b:y on channel 3.
    ports.push_back(first == std::string::npos ? "" : name.substr(first, last - first + 1));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return ports;
}

void BoundPortNames(const char* setting, size_t limit, std::vector<std::string>* ports,
                    std::string* problems) {
  for (size_t n = 0; n < ports->size(); ++n) {
    std::string& entry = (*ports)[n];
    // Each port of an entry ("a:x+b:y") is held to the limit, not the two together.
    for (const std::string& name : SplitPeers(entry)) {
      if (name.size() <= limit) continue;
      *problems += std::string(setting) + ": port " + std::to_string(n + 1) + " " +
                   TooLong(name.size(), limit, "a port name") + "; channel " +
                   std::to_string(n + 1) + " follows JCARD_WIRING\n";
      // One name past the limit gives up the whole entry, its shorter ports too. The loop runs
      // over copies of the names, so the entry may be emptied here; leaving at once keeps it to
      // one complaint per entry.
      entry.clear();
      break;
    }
  }
}

Settings ReadSettings() {
  std::string problems;
  const NameLimits limits = JackNameLimits();
  Settings settings = ParseSettings(
      std::getenv("JACK_DEFAULT_SERVER"), std::getenv("JCARD_SERVERS"), std::getenv("JCARD_CLIENT"),
      std::getenv("JCARD_WIRING"), std::getenv("JCARD_QUALITY"), &problems, limits);
  settings.inputPorts = ParsePortList(std::getenv("JCARD_INPUTS"));
  settings.outputPorts = ParsePortList(std::getenv("JCARD_OUTPUTS"));
  const char* quiet = std::getenv("JCARD_QUIET");
  settings.quiet = quiet != nullptr && std::string(quiet) == "1";
  BoundPortNames("JCARD_INPUTS", limits.port, &settings.inputPorts, &problems);
  BoundPortNames("JCARD_OUTPUTS", limits.port, &settings.outputPorts, &problems);
  // Every probe reads the settings again: the same complaint once is enough.
  static std::mutex reportLock;
  static std::string reported;
  // Covers the comparison and the printing together, so that two probes at once neither print the
  // same text twice nor mix their lines.
  std::lock_guard<std::mutex> hold(reportLock);
  // The whole text is compared: one new problem prints the others again with it, and a reading
  // without problems empties `reported`, so that a mistake made again later is told again.
  if (problems != reported) {
    reported = problems;
    size_t start = 0;
    while (start < problems.size()) {
      // Each problem was added with its own line end, so a '\n' is found here as long as text is
      // left.
      const size_t end = problems.find('\n', start);
      std::fprintf(stderr, "jack card: %s\n", problems.substr(start, end - start).c_str());
      start = end + 1;
    }
  }
  return settings;
}

} // namespace jcard
