#include "console.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace iomhost {

namespace {

// Lock-free, so the signal handler may set it.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void OnInterrupt(int) { interrupted.store(true); }

} // namespace

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return interrupted.load(); }

} // namespace iomhost
