// A file read through the WAV library's reader seam, opened by UTF-8 path
// (file_system.h), so a Windows name outside the ANSI code page opens too.
// One thread at a time.
#ifndef IOMHOST_SOUND_FILE_BYTE_READER_H
#define IOMHOST_SOUND_FILE_BYTE_READER_H

#include <cstdio>
#include <string>

#include "wav/byte_reader.h"

namespace iomhost {

class FileByteReader final : public wav::ByteReader {
public:
  explicit FileByteReader(const std::string& path);
  ~FileByteReader() override;
  FileByteReader(const FileByteReader&) = delete;
  FileByteReader& operator=(const FileByteReader&) = delete;

  // False when the file could not be opened; errno then tells why.
  bool IsOpen() const { return file_ != nullptr; }
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) override;

private:
  std::FILE* file_;
  uint64_t size_ = 0;
};

} // namespace iomhost

#endif
