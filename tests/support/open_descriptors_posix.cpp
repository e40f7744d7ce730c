#include "open_descriptors.h"

#include <dirent.h>

namespace test_support {

// Every entry of /proc/self/fd but ".", ".." and the one the listing itself
// holds open.
int OpenDescriptorCount() {
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(listing);
  return count - 1;
}

} // namespace test_support
