// A regular file opened for reading with the C library, so both builds
// share it; anything else (a FIFO, a device) is refused at once.
// Sizes go through `long`: where that is 32 bits (Win32), a file of 2 GiB or
// more reads as empty.
#ifndef COMMON_WAV_FILE_READER_H
#define COMMON_WAV_FILE_READER_H

#include <cstdio>
#include <string>

#include "wav/byte_reader.h"

namespace wav {

class FileReader final : public ByteReader {
public:
  explicit FileReader(const std::string& path);
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // False when the file could not be opened; errno then tells why, unless
  // the path names something other than a regular file.
  bool IsOpen() const { return file_ != nullptr; }
  bool NotRegular() const { return notRegular_; }

  uint64_t Size() const override { return size_; }
  // Seeks only when `offset` is not where the last read ended, so reading a
  // file front to back keeps the C library's buffer.
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) override;

private:
  bool notRegular_ = false;
  std::FILE* const file_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  bool positioned_ = false;
};

} // namespace wav

#endif
