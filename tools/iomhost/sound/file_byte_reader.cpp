/*
 * Reads byte ranges by seeking before each read, so calls may come in any order, with the size
 * measured once at opening.
 */
#include "sound/file_byte_reader.h"

#include "system/file_system.h"

namespace iomhost {

FileByteReader::FileByteReader(const std::string& path) : file_(OpenFile(path, "rb")) {
  if (file_ == nullptr) return;
  const int64_t size = FileSize(file_);
  // A negative size becomes 0 instead of wrapping to a huge unsigned value.
  size_ = size > 0 ? static_cast<uint64_t>(size) : 0;
}

FileByteReader::~FileByteReader() {
  if (file_ != nullptr) std::fclose(file_);
}

// Returns the bytes read; 0 also stands for an unopened file or a failed seek.
size_t FileByteReader::ReadAt(uint64_t offset, uint8_t* out, size_t count) {
  if (file_ == nullptr || !SeekFile(file_, offset)) return 0;
  return std::fread(out, 1, count, file_);
}

} // namespace iomhost
