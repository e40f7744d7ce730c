/*
 * Runs a private PipeWire server for the tests. Start writes a configuration into a fresh
 * temporary folder, points the environment there, launches the daemon and polls jack_lsp until the
 * sink's monitor port shows. The environment belongs to the whole process, so programs launched
 * after Start find this daemon, and the destructor puts back the XDG_RUNTIME_DIR and LSAN_OPTIONS
 * that the constructor saved. process_ is null while no daemon is held, and Log() then answers
 * from log_.
 */
#include "pipewire_daemon.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace jack_test {
namespace {

constexpr auto kReadyLimit = std::chrono::seconds(30);
constexpr auto kToolLimit = std::chrono::seconds(30);

// What worked headless: the JACK ports appear only with the adapters' port
// configuration; the dummy driver clocks the graph.
std::string Config() {
  // Shared by both adapters; `monitor = true` gives the sink the monitor ports that Start waits
  // for.
  const std::string ports = "adapter.auto-port-config = { mode = dsp monitor = true "
                            "control = false position = unknown }";
  // The raw string breaks off inside the quotes of each node.description: the device names contain
  // spaces, so the closing quote must open the next piece.
  return std::string(R"(context.properties = {
  core.daemon = true
  core.name = pipewire-0
  default.clock.rate = 48000
  default.clock.allowed-rates = [ 44100 48000 ]
  support.dbus = false
}
context.spa-libs = {
  audio.convert.* = audioconvert/libspa-audioconvert
  support.* = support/libspa-support
  audiotestsrc = audiotestsrc/libspa-audiotestsrc
}
context.modules = [
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-spa-node-factory }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-access }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-link-factory }
]
context.objects = [
  { factory = metadata args = { metadata.name = default } }
  { factory = spa-node-factory args = { factory.name = support.node.driver
      node.name = Dummy-Driver node.group = pipewire.dummy priority.driver = 20000 } }
  { factory = adapter args = { factory.name = audiotestsrc node.name = test_source
      node.description = ")") +
         PipeWireDaemon::kSource + R"(" media.class = Audio/Source )" + ports + R"( } }
  { factory = adapter args = { factory.name = support.null-audio-sink node.name = test_sink
      node.description = ")" +
         PipeWireDaemon::kSink + R"(" media.class = Audio/Sink audio.position = [ FL FR ] )" +
         ports + R"( } }
]
)";
}

bool Executable(const char* path) { return access(path, X_OK) == 0; }

} // namespace

// jack_lsp counts too, since Start cannot tell that the daemon is ready without it.
bool PipeWireDaemon::Installed() {
  return Executable("/usr/bin/pipewire") && Executable("/usr/bin/pw-jack") &&
         Executable("/usr/bin/pw-metadata") && Executable("/usr/bin/jack_lsp");
}

PipeWireDaemon::PipeWireDaemon() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  hadXdg_ = xdg != nullptr;
  // Copied into a string because a later setenv may invalidate the pointer getenv gave; the flag
  // keeps "unset" apart from "set but empty".
  if (hadXdg_) savedXdg_ = xdg;
  const char* lsan = std::getenv("LSAN_OPTIONS");
  hadLsan_ = lsan != nullptr;
  if (hadLsan_) savedLsan_ = lsan;
}

PipeWireDaemon::~PipeWireDaemon() {
  // The daemon must be gone before its socket and lock are removed.
  Stop();
  if (!folder_.empty()) {
    std::remove((folder_ + "/pipewire.conf").c_str());
    std::remove((folder_ + "/lsan.supp").c_str());
    // The daemon's socket and lock.
    std::remove((folder_ + "/pipewire-0").c_str());
    std::remove((folder_ + "/pipewire-0.lock").c_str());
    // rmdir removes only an empty folder, so every file in it has to go first.
    rmdir(folder_.c_str());
  }
  if (hadXdg_) {
    setenv("XDG_RUNTIME_DIR", savedXdg_.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  unsetenv("PIPEWIRE_RUNTIME_DIR");
  if (hadLsan_) {
    setenv("LSAN_OPTIONS", savedLsan_.c_str(), 1);
  } else {
    unsetenv("LSAN_OPTIONS");
  }
}

bool PipeWireDaemon::Start() {
  std::string pattern = TempPath("pipewire_XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) {
    log_ = "cannot make a runtime folder";
    return false;
  }
  folder_ = pattern; // mkdtemp makes it 0700, as PipeWire wants
  const std::string config = folder_ + "/pipewire.conf";
  std::ofstream(config) << Config();
  // Set before the launch, since a child takes its environment when it starts.
  setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  setenv("PIPEWIRE_RUNTIME_DIR", folder_.c_str(), 1);
  const std::string suppressions = folder_ + "/lsan.supp";
  std::ofstream(suppressions) << "leak:libjack.so.0\nleak:libpipewire-0.3.so.0\n";
  // Options are joined by colons, so a caller's own stay in force: "a=1" becomes
  // "a=1:suppressions=<folder>/lsan.supp".
  setenv("LSAN_OPTIONS",
         ((hadLsan_ ? savedLsan_ + ":" : std::string()) + "suppressions=" + suppressions).c_str(),
         1);
  process_ =
      std::make_unique<ChildProcess>("/usr/bin/pipewire", std::vector<std::string>{"-c", config});
  const std::string monitor = std::string(kSink) + ":monitor_1";
  const auto deadline = std::chrono::steady_clock::now() + kReadyLimit;
  // Ends early when the daemon dies, rather than using up the whole limit. The deadline is checked
  // only between tool runs, so a jack_lsp begun just before it may still take up to kToolLimit
  // more.
  while (std::chrono::steady_clock::now() < deadline && process_->Running()) {
    std::unique_ptr<ChildProcess> list = UnderPwJack("/usr/bin/jack_lsp", {});
    if (list->Wait(kToolLimit) == 0 && list->Output().find(monitor) != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  log_ = process_->Output();
  return false;
}

void PipeWireDaemon::Stop() {
  if (process_ == nullptr) return;
  // Taken while the process object still exists, so that Log() keeps working after the reset. A
  // second Stop, such as the destructor's, returns above and leaves log_ as it is.
  log_ = process_->Output();
  process_->Terminate();
  process_.reset();
}

bool PipeWireDaemon::ForceRate(int rate) {
  ChildProcess metadata("/usr/bin/pw-metadata",
                        {"-n", "settings", "0", "clock.force-rate", std::to_string(rate)});
  return metadata.Wait(kToolLimit) == 0;
}

std::string PipeWireDaemon::Log() const { return process_ != nullptr ? process_->Output() : log_; }

std::unique_ptr<ChildProcess> PipeWireDaemon::UnderPwJack(const std::string& program,
                                                          const std::vector<std::string>& args) {
  // pw-jack takes the program to run as its first argument and that program's own arguments after
  // it.
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  return std::make_unique<ChildProcess>("/usr/bin/pw-jack", all);
}

} // namespace jack_test
