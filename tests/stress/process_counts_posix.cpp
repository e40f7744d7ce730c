/*
 * Counts threads through the test support helper and descriptors by listing a folder under /proc,
 * and prints stacks by running gdb on this process.
 */
#include "process_counts.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "thread_count.h"

namespace stress {

namespace {

int CountEntries(const char* folder) {
  DIR* dir = opendir(folder);
  // A folder that cannot be opened gives -1, which no real count can equal.
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    // Skips the "." and ".." entries that readdir also returns; descriptor entries are named by
    // number.
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

} // namespace

int CountThreads() { return test_support::ThreadCount(); }

// The count includes the descriptor that reads the folder, every time alike.
int CountDescriptors() { return CountEntries("/proc/self/fd"); }

void PrintThreadStacks() {
  // The shell's lookup fails where gdb is not installed, and the function then returns without
  // printing.
  if (std::system("command -v gdb >/dev/null 2>&1") != 0) return;
  const std::string command = "gdb -batch -nx -p " + std::to_string(getpid()) +
                              " -ex 'thread apply all bt 16' 1>&2 2>/dev/null";
  std::fflush(stderr);
  if (std::system(command.c_str()) != 0) std::fputs("stress: gdb could not attach\n", stderr);
}

} // namespace stress
