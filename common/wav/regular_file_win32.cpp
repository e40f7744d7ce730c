#include "wav/regular_file.h"

#include <sys/stat.h>

namespace wav {

// An open of a console, NUL or a named pipe returns at once here; only the
// reads would wait, so the kind is checked on the open file.
std::FILE* OpenRegularFile(const std::string& path, bool* notRegular) {
  *notRegular = false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  struct _stat64 status {};
  const bool known = _fstat64(_fileno(file), &status) == 0;
  if (!known || (status.st_mode & _S_IFMT) != _S_IFREG) {
    *notRegular = known;
    std::fclose(file);
    return nullptr;
  }
  return file;
}

} // namespace wav
