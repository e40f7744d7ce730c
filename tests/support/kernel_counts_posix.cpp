#include "kernel_counts.h"

#include <dirent.h>

namespace test_support {
namespace {

// Every entry of a /proc folder but "." and "..".
int CountEntries(const char* folder) {
  DIR* listing = opendir(folder);
  if (listing == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(listing);
  return count;
}

} // namespace

// Not counting the descriptor the listing itself holds open.
int OpenDescriptorCount() {
  const int count = CountEntries("/proc/self/fd");
  return count < 0 ? -1 : count - 1;
}

int ThreadCount() { return CountEntries("/proc/self/task"); }

} // namespace test_support
