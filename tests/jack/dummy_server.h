// A JACK server of the test's own: `jackd -d dummy` under a name no other
// test or user server has, so that parallel tests never meet. A machine
// holds at most eight JACK servers at once, and one killed with SIGKILL keeps
// its place until a server of the same name starts again: Kill, then Start
// again under the same name, gives the place back.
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
  // Synchronous: a period waits for every client. An asynchronous server
  // counts a client that is late as an xrun, and one frozen with SIGSTOP
  // wakes at once (a synchronous one waits out its clients first).
  bool sync = true;
};

// jackd's path, or empty when it is not installed.
std::string JackdPath();
// "iomtest_<pid>_<suffix>".
std::string UniqueServerName(const std::string& suffix);
// Whether a server of that name answers now.
bool ServerAnswers(const std::string& name);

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
};

} // namespace jack_test

// Skips the test when jackd is not installed.
#define REQUIRE_JACKD()                                                                            \
  do {                                                                                             \
    if (jack_test::JackdPath().empty())                                                            \
      GTEST_SKIP() << "jackd is not installed (Debian package jackd2, see scripts/setup)";         \
  } while (0)

#endif
