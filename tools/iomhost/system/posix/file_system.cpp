/*
 * Implements the file, path and environment helpers directly on POSIX and C library calls, passing
 * path bytes through unchanged. The functions are independent and keep no state between calls.
 */
#include "system/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace iomhost {

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool SeekFile(std::FILE* file, uint64_t offset) {
  // A larger offset would turn negative in the signed off_t.
  return offset <= static_cast<uint64_t>(INT64_MAX) &&
         fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

int64_t FileSize(std::FILE* file) {
  struct stat info {};
  if (fstat(fileno(file), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

PathKind KindOfPath(const std::string& path) {
  struct stat info {};
  // Any failure of stat counts as missing, a folder that may not be searched included.
  if (stat(path.c_str(), &info) != 0) return PathKind::kMissing;
  if (S_ISREG(info.st_mode)) return PathKind::kRegular;
  return S_ISDIR(info.st_mode) ? PathKind::kDirectory : PathKind::kStream;
}

std::string FullPath(const std::string& path) {
  char* full = realpath(path.c_str(), nullptr);
  if (full == nullptr) return path;
  std::string result(full);
  // realpath allocates its result when given a null buffer, so it is freed here after the copy.
  std::free(full);
  return result;
}

std::string ExecutableFolder() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "";
  // readlink adds no terminating zero, so the length sets the end.
  std::string path(self, static_cast<size_t>(length));
  // Keeps the slash: "/opt/bin/iomhost" gives "/opt/bin/".
  return path.substr(0, path.rfind('/') + 1);
}

std::string EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void SetEnvironmentValue(const char* name, const std::string& value) {
  setenv(name, value.c_str(), 1);
}

bool PathForModule(const std::string& path, std::string* modulePath, std::string*) {
  *modulePath = path;
  return true;
}

} // namespace iomhost
