/*
 * Counts the entries of /proc/self/task, one per thread, without "." and ".."; -1 when it cannot
 * be opened.
 */
#include "thread_count.h"

#include <dirent.h>

namespace test_support {

int ThreadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

} // namespace test_support
