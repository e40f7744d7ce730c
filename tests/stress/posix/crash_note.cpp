#include "crash_note.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "progress.h"

// Provided by the sanitizer runtimes; absent from a plain build.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

// The sanitizers read these options at start-up. ThreadSanitizer stops at
// the first report, so that the note below tells the run and step that
// showed it; UndefinedBehaviorSanitizer, a runtime of its own beside
// AddressSanitizer's, aborts, and the note runs from SIGABRT.
#define STRESS_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used))
STRESS_SANITIZER_HOOK const char* __tsan_default_options() { return "halt_on_error=1"; }
STRESS_SANITIZER_HOOK const char* __ubsan_default_options() {
  return "print_stacktrace=1:abort_on_error=1";
}

namespace stress {

namespace {

void Note() {
  static const char head[] = "stress: died at ";
  const char* where = WhereForCrash();
  ssize_t ignored = write(2, head, sizeof head - 1);
  ignored = write(2, where, std::strlen(where));
  ignored = write(2, "\n", 1);
  (void)ignored;
}

void OnSignal(int signal) {
  Note();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

} // namespace

// Under a sanitizer its own handlers of faults stay in place: they print the
// report, then the death callback runs.
void InstallCrashNote() {
  ::signal(SIGABRT, &OnSignal);
  if (__sanitizer_set_death_callback != nullptr) {
    __sanitizer_set_death_callback(&Note);
    return;
  }
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) ::signal(signal, &OnSignal);
}

} // namespace stress
