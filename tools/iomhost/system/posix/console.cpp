#include "system/console.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace iomhost {

namespace {

// Lock-free, so the signal handler may set them. The first signal's time
// (monotonic nanoseconds, 0 until one arrives) is claimed first, so that a
// second signal on another thread always sees it; then the signal itself.
std::atomic<int> arrivedSignal{0};
std::atomic<int64_t> firstSignalAt{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
static_assert(std::atomic<int64_t>::is_always_lock_free,
              "the signal handler needs a lock-free time");

// A second signal this soon after the first is the same request: `timeout`
// signals its child and then the child's process group.
constexpr int64_t kSameRequestNanoseconds = 1000000000;

// Runs in signal context: async-signal-safe calls only.
void OnSignal(int number) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const int64_t at = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec + 1;
  int64_t first = 0;
  if (firstSignalAt.compare_exchange_strong(first, at)) {
    arrivedSignal.store(number);
    return;
  }
  if (at - first <= kSameRequestNanoseconds) return;
  // A later one ends the process the usual way, for a run that does not stop.
  signal(number, SIG_DFL);
  raise(number);
}

// The first error of a text written to standard output, 0 while none.
int outputError = 0;

void Write(std::FILE* stream, const std::string& text) {
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
  if (!written && stream == stdout && outputError == 0 && errno != EPIPE) outputError = errno;
}

} // namespace

std::vector<std::string> CommandArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void WriteStandardOutputText(const std::string& text) { Write(stdout, text); }

void WriteStandardErrorText(const std::string& text) { Write(stderr, text); }

bool FinishStandardOutput(std::string* reason) {
  if (std::fclose(stdout) != 0 && outputError == 0 && errno != EPIPE) outputError = errno;
  if (outputError == 0) return true;
  *reason = std::strerror(outputError);
  return false;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void InstallInterruptHandler() {
  // No SA_RESTART: a read of standard input that waits returns, and the
  // command sees the flag.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = 0;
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
