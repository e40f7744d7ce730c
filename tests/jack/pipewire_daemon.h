// A PipeWire daemon of the test's own, headless: no session manager, no
// D-Bus, in a fresh runtime folder (XDG_RUNTIME_DIR and PIPEWIRE_RUNTIME_DIR
// of this process point there while it lives, so that the programs the test
// starts under pw-jack find it and no other). It runs at 48,000 Hz and may be
// switched to 44,100 Hz; its graph has a test tone source ("... Test
// Source:capture_<n>", physical) and a null sink ("... Test
// Sink:playback_<n>", physical, with "monitor_<n>" ports), both named after
// a device as a desktop names them, longer than a channel name's field.
// PipeWire's JACK library keeps blocks past jack_client_close that LeakSanitizer
// calls leaks; they are left out of the reports of the programs it starts.
#ifndef TESTS_JACK_PIPEWIRE_DAEMON_H
#define TESTS_JACK_PIPEWIRE_DAEMON_H

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace jack_test {

class PipeWireDaemon {
public:
  static constexpr const char* kSink = "Built-in Audio Analog Stereo Test Sink";
  static constexpr const char* kSource = "Built-in Audio Analog Stereo Test Source";

  // Whether pipewire, pw-jack and pw-metadata are installed.
  static bool Installed();

  PipeWireDaemon();
  // Stops it, removes its folder and gives the environment back.
  ~PipeWireDaemon();
  PipeWireDaemon(const PipeWireDaemon&) = delete;
  PipeWireDaemon& operator=(const PipeWireDaemon&) = delete;

  // Starts it and waits until its JACK ports are there (bounded); false with
  // the reason in Log().
  bool Start();
  // SIGTERM: the daemon quits, as when the desktop session ends.
  void Stop();
  // Forces the graph's rate (0: back to its own), as pw-metadata does.
  bool ForceRate(int rate);
  std::string Log() const;

  // `program` with `args`, under pw-jack.
  static std::unique_ptr<ChildProcess> UnderPwJack(const std::string& program,
                                                   const std::vector<std::string>& args);

private:
  std::string folder_;
  std::unique_ptr<ChildProcess> process_;
  std::string log_;
  std::string savedXdg_;
  bool hadXdg_ = false;
  std::string savedLsan_;
  bool hadLsan_ = false;
};

} // namespace jack_test

#define REQUIRE_PIPEWIRE()                                                                         \
  do {                                                                                             \
    if (!jack_test::PipeWireDaemon::Installed())                                                   \
      GTEST_SKIP() << "PipeWire is not installed (pipewire pipewire-bin pipewire-jack, see "       \
                      "scripts/setup)";                                                            \
  } while (0)

#endif
