#include "settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace jcard {
namespace {

void AddServer(std::vector<std::string>* servers, const std::string& name) {
  if (name.empty() || std::find(servers->begin(), servers->end(), name) != servers->end()) return;
  servers->push_back(name);
}

} // namespace

Settings ParseSettings(const char* defaultServer, const char* servers, const char* client,
                       const char* wiring, const char* quality, std::string* problems) {
  Settings settings;
  AddServer(&settings.servers,
            defaultServer != nullptr && *defaultServer != '\0' ? defaultServer : "default");
  if (servers != nullptr) {
    const std::string list = servers;
    size_t start = 0;
    for (;;) {
      const size_t comma = list.find(',', start);
      AddServer(&settings.servers, list.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (client != nullptr) {
    if (*client != '\0') {
      settings.client = client;
    } else {
      *problems += "JCARD_CLIENT is empty; the client is named \"qo_asio\"\n";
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
  if (list.find_first_not_of(" \t") == std::string::npos) return ports;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
    const size_t first = name.find_first_not_of(" \t");
    const size_t last = name.find_last_not_of(" \t");
    ports.push_back(first == std::string::npos ? "" : name.substr(first, last - first + 1));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return ports;
}

Settings ReadSettings() {
  std::string problems;
  Settings settings = ParseSettings(
      std::getenv("JACK_DEFAULT_SERVER"), std::getenv("JCARD_SERVERS"), std::getenv("JCARD_CLIENT"),
      std::getenv("JCARD_WIRING"), std::getenv("JCARD_QUALITY"), &problems);
  settings.inputPorts = ParsePortList(std::getenv("JCARD_INPUTS"));
  settings.outputPorts = ParsePortList(std::getenv("JCARD_OUTPUTS"));
  const char* quiet = std::getenv("JCARD_QUIET");
  settings.quiet = quiet != nullptr && std::string(quiet) == "1";
  // Every probe reads the settings again: the same complaint once is enough.
  static std::mutex reportLock;
  static std::string reported;
  std::lock_guard<std::mutex> hold(reportLock);
  if (problems != reported) {
    reported = problems;
    size_t start = 0;
    while (start < problems.size()) {
      const size_t end = problems.find('\n', start);
      std::fprintf(stderr, "jack card: %s\n", problems.substr(start, end - start).c_str());
      start = end + 1;
    }
  }
  return settings;
}

} // namespace jcard
