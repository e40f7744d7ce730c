#include "dummy_server.h"

#include <jack/jack.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace jack_test {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(20);
// A server that cannot start because the machine's eight places are taken
// by other tests' servers is tried again for this long.
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kAnswerLimit = std::chrono::seconds(20);
// A synchronous server drops a late client's period past this time, so that
// one late period holds another client's open or activate below the card's
// 2 s bound (a client late period after period still holds it longer).
const char* const kClientTimeoutMs = "1000";
// JACK's registry of servers on Linux (jackd2): each place holds the text
// "jack-<uid>:<server>:", kept when the server is killed.
const char* const kRegistry = "/dev/shm/jack-shm-registry";

// A killed server's place in JACK's registry of servers is given back only
// by a server of the same name that stops cleanly.
void GiveBackPlace(const std::string& name) {
  ChildProcess server(JackdPath(), {"--no-realtime", "-n", name, "-d", "dummy"});
  const auto answerBy = std::chrono::steady_clock::now() + kAnswerLimit;
  while (server.Running() && std::chrono::steady_clock::now() < answerBy) {
    if (ServerAnswers(name)) break;
    std::this_thread::sleep_for(kPoll);
  }
  server.Terminate();
}

// The places that test programs killed before they could give them back
// (a crash, a time-out): a server of ours whose test program is gone and
// which does not answer. Once per test program, before its first server.
std::string RegistryText() {
  std::ifstream file(kRegistry, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void GiveBackAbandonedPlaces() {
  const std::string registry = RegistryText();
  const std::string mark = "jack-" + std::to_string(getuid()) + ":iomtest_";
  std::vector<std::string> abandoned;
  for (size_t at = registry.find(mark); at != std::string::npos; at = registry.find(mark, at + 1)) {
    const size_t from = at + mark.size() - std::strlen("iomtest_");
    const size_t end = registry.find_first_of(std::string(":\0", 2), from);
    if (end == std::string::npos) break;
    const std::string name = registry.substr(from, end - from);
    const long pid = std::strtol(registry.c_str() + at + mark.size(), nullptr, 10);
    if (pid <= 0 || pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue;
    abandoned.push_back(name);
  }
  for (const std::string& name : abandoned) {
    if (!ServerAnswers(name)) GiveBackPlace(name);
  }
}

} // namespace

std::string JackdPath() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t colon = folders.find(':', start);
    const std::string candidate = folders.substr(start, colon - start) + "/jackd";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) return "";
    start = colon + 1;
  }
}

std::string UniqueServerName(const std::string& suffix) {
  return "iomtest_" + std::to_string(getpid()) + "_" + suffix;
}

bool ServerAnswers(const std::string& name) {
  jack_status_t status{};
  jack_client_t* client = jack_client_open(
      "iomtest_probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
      name.c_str());
  if (client == nullptr) return false;
  jack_client_close(client);
  return true;
}

bool RegistryHolds(const std::string& name) {
  return RegistryText().find("jack-" + std::to_string(getuid()) + ":" + name + ":") !=
         std::string::npos;
}

DummyServer::DummyServer(std::string name, ServerSetup setup)
    : name_(std::move(name)), setup_(setup) {}

DummyServer::~DummyServer() {
  Stop();
  if (killed_) GiveBackPlace(name_);
}

bool DummyServer::Start() {
  static std::once_flag swept;
  std::call_once(swept, GiveBackAbandonedPlaces);
  Stop();
  const auto giveUp = std::chrono::steady_clock::now() + kStartLimit;
  for (;;) {
    std::vector<std::string> args{"--no-realtime"};
    if (setup_.sync) args.insert(args.end(), {"--sync", "-t", kClientTimeoutMs});
    args.insert(args.end(), {"-n", name_, "-d", "dummy", "-r", std::to_string(setup_.rate), "-p",
                             std::to_string(setup_.period), "-C", std::to_string(setup_.captures),
                             "-P", std::to_string(setup_.playbacks)});
    process_ = std::make_unique<ChildProcess>(JackdPath(), args);
    const auto answerBy = std::chrono::steady_clock::now() + kAnswerLimit;
    while (process_->Running() && std::chrono::steady_clock::now() < answerBy) {
      if (ServerAnswers(name_)) {
        killed_ = false; // a server of the name took the place again
        return true;
      }
      std::this_thread::sleep_for(kPoll);
    }
    log_ = process_->Output();
    const bool ended = !process_->Running();
    process_.reset();
    if (!ended || std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

void DummyServer::Stop() {
  if (process_ == nullptr) return;
  process_->Signal(SIGCONT);
  process_->Terminate();
  process_.reset();
}

void DummyServer::Freeze() {
  if (process_ != nullptr) process_->Signal(SIGSTOP);
}

void DummyServer::Thaw() {
  if (process_ != nullptr) process_->Signal(SIGCONT);
}

void DummyServer::Kill() {
  if (process_ == nullptr) return;
  process_->Kill();
  process_.reset();
  killed_ = true;
}

} // namespace jack_test
