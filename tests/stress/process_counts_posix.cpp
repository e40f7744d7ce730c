#include "process_counts.h"

#include <dirent.h>

namespace stress {

namespace {

int CountEntries(const char* folder) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

} // namespace

int CountThreads() { return CountEntries("/proc/self/task"); }

// The count includes the descriptor that reads the folder, every time alike.
int CountDescriptors() { return CountEntries("/proc/self/fd"); }

} // namespace stress
