/*
 * Serves reads at arbitrary offsets from one stdio stream, remembering where the last read ended
 * so that sequential reads need no seek.
 */
#include "wav/file_reader.h"

#include <climits>

#include "wav/regular_file.h"

namespace wav {

FileReader::FileReader(const std::string& path) : file_(OpenRegularFile(path, &notRegular_)) {
  if (file_ == nullptr || std::fseek(file_, 0, SEEK_END) != 0) return;
  const long size = std::ftell(file_);
  if (size > 0) size_ = static_cast<uint64_t>(size);
}

FileReader::~FileReader() {
  if (file_ != nullptr) std::fclose(file_);
}

size_t FileReader::ReadAt(uint64_t offset, uint8_t* out, size_t count) {
  if (file_ == nullptr || offset >= size_) return 0;
  if (!positioned_ || offset != position_) {
    // Cleared before the early return below, so a failed seek cannot leave a stale position that
    // the next call would match.
    positioned_ = false;
    if (offset > static_cast<uint64_t>(LONG_MAX) ||
        std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0)
      return 0;
    positioned_ = true;
    position_ = offset;
  }
  // 512 bytes read at 0 leave position_ at 512, so a call for offset 512 goes straight to fread.
  const size_t got = std::fread(out, 1, count, file_);
  position_ += got;
  // After an error the stream's position is unknown: the next read seeks.
  if (got < count) {
    std::clearerr(file_);
    positioned_ = false;
  }
  return got;
}

} // namespace wav
