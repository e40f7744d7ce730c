/*
 * Measures a file through stat and counts a text's matches by repeated searching.
 */
#include "run_checks.h"

#include <sys/stat.h>

namespace jack_test {

size_t FileBytes(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  // Stepping on by 1 finds overlaps: "aa" stands twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

} // namespace jack_test
