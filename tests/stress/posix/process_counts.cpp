/*
 * Takes both counts from the test support helpers and has gdb, run through the shell, attach to
 * this process to print its stacks.
 */
#include "process_counts.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel_counts.h"

namespace stress {

int CountThreads() { return test_support::ThreadCount(); }

int CountDescriptors() { return test_support::OpenDescriptorCount(); }

void PrintThreadStacks() {
  if (std::system("command -v gdb >/dev/null 2>&1") != 0) return;
  // The order of the redirections matters: the stacks go to standard error first, then gdb's own
  // errors are discarded.
  const std::string command = "gdb -batch -nx -p " + std::to_string(getpid()) +
                              " -ex 'thread apply all bt 16' 1>&2 2>/dev/null";
  std::fflush(stderr);
  if (std::system(command.c_str()) != 0) std::fputs("stress: gdb could not attach\n", stderr);
}

} // namespace stress
