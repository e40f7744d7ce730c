// A program the JACK tests start: a dummy server or a peer client. It gets
// SIGTERM when the test program dies, so that no server outlives its test.
#ifndef TESTS_JACK_CHILD_PROCESS_H
#define TESTS_JACK_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace jack_test {

class ChildProcess {
public:
  // Starts `program` (a path) with `args`; stdout and stderr go to a file of its own.
  ChildProcess(const std::string& program, const std::vector<std::string>& args);
  // Ends it (SIGTERM, then SIGKILL after 10 s) when it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  bool Running();
  // True once the output holds `text`; false when `timeout` passes or the child ends first.
  bool WaitForOutput(const std::string& text, std::chrono::seconds timeout);
  // The exit code once it ends within `timeout` (128 + signal for a signal), else -1.
  int Wait(std::chrono::seconds timeout);
  // SIGTERM, and waits for the end (SIGKILL after `timeout`).
  int Terminate(std::chrono::seconds timeout = std::chrono::seconds(10));
  // SIGKILL, and waits for the end.
  void Kill();
  // Sends `signal` (SIGSTOP, SIGCONT) without waiting.
  void Signal(int signal);
  std::string Output() const;

private:
  bool Reap(bool block);

  pid_t pid_ = -1;
  int exitCode_ = -1;
  std::string outputPath_;
};

// The folder of the running test program, ending in '/'.
std::string ProgramFolder();
// A path in the temporary folder that no other test program uses.
std::string TempPath(const std::string& stem);

} // namespace jack_test

#endif
