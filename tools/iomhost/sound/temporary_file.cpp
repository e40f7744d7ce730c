/*
 * Creates a uniquely named file and removes it on destruction; an empty path means nothing to
 * remove.
 */
#include "sound/temporary_file.h"

#include "system/file_system.h"

namespace iomhost {

TemporaryFile::~TemporaryFile() {
  if (!path_.empty()) RemoveFile(path_);
}

bool TemporaryFile::Create(const std::string& extension) {
  path_ = CreateUniqueFile(extension);
  return !path_.empty();
}

} // namespace iomhost
