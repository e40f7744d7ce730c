/*
 * Creates an empty temporary file in TMPDIR, or in /tmp when that is unset or empty.
 */
#include "system/file_system.h"

#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace iomhost {

std::string CreateUniqueFile(const std::string& extension) {
  const char* folder = getenv("TMPDIR");
  std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                        "/iomhost-XXXXXX" + extension;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemps replaces the X characters in place, so it needs a writable copy and the length of the
  // extension behind them.
  int descriptor = mkstemps(name.data(), static_cast<int>(extension.size()));
  if (descriptor < 0) return "";
  close(descriptor);
  return std::string(name.data());
}

} // namespace iomhost
