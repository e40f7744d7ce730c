#include "dummy_server.h"

#include <jack/jack.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace jack_test {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(20);
// A server that cannot start because the machine's eight places are taken
// by other tests' servers is tried again for this long.
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kAnswerLimit = std::chrono::seconds(20);
// Synchronous: each period ends when every client has ended it, so a client
// slowed by a sanitizer or a busy machine is waited for, not skipped (an
// xrun would break the tests' exact comparisons). A client is dropped only
// past this time.
const char* const kClientTimeoutMs = "5000";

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

DummyServer::DummyServer(std::string name, ServerSetup setup)
    : name_(std::move(name)), setup_(setup) {}

DummyServer::~DummyServer() { Stop(); }

bool DummyServer::Start() {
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
      if (ServerAnswers(name_)) return true;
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
}

} // namespace jack_test
