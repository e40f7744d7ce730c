#include "console.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace iomhost {

namespace {

// Lock-free, so the signal handler may set it; 0 until a signal arrives.
std::atomic<int> arrivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

void OnSignal(int number) { arrivedSignal.store(number); }

void Write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

} // namespace

std::vector<std::string> CommandArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void WriteStandardOutputText(const std::string& text) { Write(stdout, text); }

void WriteStandardErrorText(const std::string& text) { Write(stderr, text); }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void InstallInterruptHandler() {
  // No SA_RESTART: a read of standard input that waits returns, and the
  // command sees the flag.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return arrivedSignal.load() != 0; }

std::string InterruptName() {
  switch (arrivedSignal.load()) {
  case SIGINT:
    return "Ctrl-C (SIGINT)";
  case SIGTERM:
    return "SIGTERM";
  default:
    return "a signal";
  }
}

int InterruptExitCode() { return 128 + arrivedSignal.load(); }

} // namespace iomhost
