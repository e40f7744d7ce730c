// A JACK server of the test's own: `jackd -d dummy` under a name no other
// test or user server has, so that parallel tests never meet. Asynchronous
// unless a test asks: a synchronous jackd holds every client's open and
// activate while a client is late in its period, and a test client 2.5 s
// late made the card give the server up; here a late client only makes
// xruns, and a server frozen with SIGSTOP wakes at once. A machine
// holds at most eight JACK servers at once, and one killed with SIGKILL keeps
// its place in JACK's registry until a server of the same name stops
// cleanly: a killed server that is not started again is started and stopped
// when it goes, also when its test fails, and the first Start of a test
// program does the same for the servers of test programs that died first.
#ifndef TESTS_JACK_DUMMY_SERVER_H
#define TESTS_JACK_DUMMY_SERVER_H

#include <memory>
#include <string>

#include "child_process.h"

namespace jack_test {

struct ServerSetup {
  int rate = 44100;
  int period = 256;
  int captures = 2;
  int playbacks = 2;
  // Synchronous: a period waits for every client, for a test whose short
  // periods a slowed client (a sanitizer's) would turn into xruns. It waits
  // for a late client at most 1 s, below the card's 2 s bound.
  bool sync = false;
};

// jackd's path, or empty when it is not installed.
std::string JackdPath();
// "iomtest_<pid>_<suffix>".
std::string UniqueServerName(const std::string& suffix);
// Whether a server of that name answers now.
bool ServerAnswers(const std::string& name);
// Whether JACK's registry of servers holds a place for that name.
bool RegistryHolds(const std::string& name);

class DummyServer {
public:
  DummyServer(std::string name, ServerSetup setup);
  ~DummyServer();

  // Starts it and waits until it answers (bounded); false with the reason in Log().
  bool Start();
  void Stop();
  // SIGKILL: the server dies without a word to its clients.
  void Kill();
  // SIGSTOP and SIGCONT: a server that hangs, and wakes. Stop wakes it first.
  void Freeze();
  void Thaw();
  const std::string& Name() const { return name_; }
  std::string Log() const { return log_; }

private:
  std::string name_;
  ServerSetup setup_;
  std::unique_ptr<ChildProcess> process_;
  std::string log_;
  bool killed_ = false; // its place in the registry not given back yet
};

} // namespace jack_test

// Skips the test when jackd is not installed.
#define REQUIRE_JACKD()                                                                            \
  do {                                                                                             \
    if (jack_test::JackdPath().empty())                                                            \
      GTEST_SKIP() << "jackd is not installed (Debian package jackd2, see scripts/setup)";         \
  } while (0)

#endif
